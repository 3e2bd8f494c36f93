// SPDX-License-Identifier: MIT
// Scaling a window's rectangles by the least ratio at which its font fits them.
#include "ui/font_scaled_layout.h"

#include <QFontMetrics>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

// The tallest line at which every text of the drawing still fits its rectangle: the 14 pixels of
// the 9-point sans serif that Qt gives a desktop that names no font, at 96 dots an inch.
constexpr int DrawnForLineHeight = 14;

int ScaledEdge(int edge, double scale) { return static_cast<int>(std::lround(edge * scale)); }

// Scales the edges rather than the width, so that rectangles that touch or are apart in the
// drawing still touch or are apart.
QRect Scaled(QRect design, double scale) {
    const int left = ScaledEdge(design.x(), scale);
    const int top = ScaledEdge(design.y(), scale);
    return {left, top, ScaledEdge(design.x() + design.width(), scale) - left,
            ScaledEdge(design.y() + design.height(), scale) - top};
}

}  // namespace

FontScaledLayout::FontScaledLayout(QWidget& window, QSize design, int heightAbove)
    : window_(window), design_(design), heightAbove_(heightAbove) {}

void FontScaledLayout::Place(QWidget& control, QRect design) {
    placed_.push_back({&control, design});
}

void FontScaledLayout::PlaceText(QWidget& control, QRect design, int room) {
    Place(control, design);
    texts_.push_back({&control, design.x(), room});
}

void FontScaledLayout::PlaceColumn(std::initializer_list<std::pair<QWidget*, QRect>> controls) {
    std::vector<Placed>& column = columns_.emplace_back();
    for (const auto& [control, design] : controls) column.push_back({control, design});
}

double FontScaledLayout::ScaleForFont() const {
    double scale = std::max(
        1.0, static_cast<double>(window_.fontMetrics().height()) / DrawnForLineHeight);
    for (const Text& text : texts_) {
        scale = std::max(scale, static_cast<double>(text.control->sizeHint().width()) / text.room);
    }
    return scale;
}

void FontScaledLayout::LayOut() {
    const double scale = ScaleForFont();
    for (const Placed& placed : placed_) placed.control->setGeometry(Scaled(placed.design, scale));
    // Some of the drawing's texts reach a pixel into their neighbour, which a larger font would
    // widen; the scale keeps each text's room free for it.
    for (const Text& text : texts_) {
        QWidget& control = *text.control;
        if (scale > 1) {
            control.resize(ScaledEdge(text.left + text.room, scale) - control.x(),
                           control.height());
        }
        control.resize(std::max(control.width(), control.sizeHint().width()), control.height());
    }
    const auto shown = [this](const Placed& placed) {
        return placed.control->isVisibleTo(&window_);
    };
    const bool anyShown = std::any_of(columns_.begin(), columns_.end(), [&](const auto& column) {
        return std::any_of(column.begin(), column.end(), shown);
    });
    const QSize drawn(design_.width(), anyShown ? design_.height() : heightAbove_);
    QSize size = Scaled(QRect(QPoint(), drawn), scale).size();
    for (const std::vector<Placed>& column : columns_) {
        const int marginBelow = design_.height() - column.back().design.bottom() - 1;
        int movedDown = 0;
        for (const Placed& placed : column) {
            QRect place = Scaled(placed.design, scale).translated(0, movedDown);
            if (placed.control->hasHeightForWidth()) {
                const int needed = placed.control->heightForWidth(place.width());
                if (needed > place.height()) {
                    movedDown += needed - place.height();
                    place.setHeight(needed);
                }
            }
            placed.control->setGeometry(place);
        }
        if (!anyShown) continue;
        const QRect last = column.back().control->geometry();
        size.setHeight(std::max(size.height(), last.bottom() + 1 + ScaledEdge(marginBelow, scale)));
    }
    window_.setFixedSize(size);
}
