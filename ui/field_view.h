// SPDX-License-Identifier: MIT
// How the game window puts the changed parts of the field on the screen: through Qt's painter on
// every platform, or straight through the X server where that is cheaper.
#pragma once

#include <QRect>
#include <QRegion>
#include <array>
#include <cstddef>

#include "core/playfield.h"
#include "ui/field_layout.h"

// The rectangles that changed since the field was last shown, handed on as they are: at most
// two for each shape that moves (the place it left and the place it took) and one for each score,
// so a tick builds no region and allocates nothing.
struct ChangedRects {
    static constexpr std::size_t Most = 8;
    std::array<QRect, Most> rects{};
    std::size_t count = 0;

    void Add(const QRect& rect) { rects[count++] = rect; }
    bool empty() const { return count == 0; }
    const QRect* begin() const { return rects.data(); }
    const QRect* end() const { return rects.data() + count; }
    bool Intersects(const QRect& area) const {
        for (const QRect& rect : *this) {
            if (!Overlap(rect, area).isEmpty()) return true;
        }
        return false;
    }
    // The same rectangles as one region, for Qt's repaint.
    QRegion Region() const {
        QRegion region;
        for (const QRect& rect : *this) region += rect;
        return region;
    }
};

// Where the shapes that move stand, in the window's pixels.
struct ShapePixels {
    QRect ball;
    std::array<QRect, 2> paddles;

    static ShapePixels Of(const Playfield& field) {
        return {PixelsOf(field.ball), {PixelsOf(field.paddle[0]), PixelsOf(field.paddle[1])}};
    }
};

class FieldView {
  public:
    virtual ~FieldView() = default;

    // Puts what lies within the changed rectangles on the screen now, as the field stands with
    // its shapes here.
    virtual void ShowChanged(const ShapePixels& shapes, const ChangedRects& changed) = 0;
};
