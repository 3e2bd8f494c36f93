// SPDX-License-Identifier: MIT
// Where the game window's pieces stand in its pixels: the frame and centre line, the text areas,
// a shape's pixels and the rows of the ball's disc. Both ways of painting the field use these, so
// that they light the same pixels.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <algorithm>
#include <vector>

#include "core/playfield.h"

constexpr QRect FieldArea(0, 0, static_cast<int>(FieldWidth), static_cast<int>(FieldHeight));
constexpr QRect ServerScoreArea(100, 0, 53, 17);
constexpr QRect ConScoreArea(156, 0, 53, 17);

// Where the two scores stand in a font whose lines are this many pixels tall: as drawn above in
// the font the field was drawn for, and in a taller one as tall as its line, from the field's top
// edge down, so that no digit is cut; their widths hold three digits of a 26-pixel font.
struct ScoreAreas {
    QRect server;
    QRect con;
};
constexpr ScoreAreas ScoreAreasFor(int lineHeight) {
    const int height = std::max(ServerScoreArea.height(), lineHeight);
    return {QRect(ServerScoreArea.x(), ServerScoreArea.y(), ServerScoreArea.width(), height),
            QRect(ConScoreArea.x(), ConScoreArea.y(), ConScoreArea.width(), height)};
}
// Between the paddles and below the ball and the paddles where they stand before play, inside
// the frame.
constexpr QRect NoteArea(9, 123, 291, 89);
// Black on either side of the note's longest line.
constexpr int NoteMargin = 3;

// The white frame round the field and its centre line.
constexpr QRect FieldLines[] = {
    QRect(308, 0, 1, 213),  // right
    QRect(0, 0, 309, 1),    // top
    QRect(0, 0, 1, 213),    // left
    QRect(0, 212, 309, 1),  // bottom
    QRect(154, 0, 1, 213),  // centre
};

// Where two rectangles of the field overlap, empty where they do not, and the least rectangle
// that holds two that are not empty. QRect's own operator&, intersects and united are calls into
// Qt, and a tick asks for some forty of them.
constexpr QRect Overlap(const QRect& a, const QRect& b) {
    return QRect(QPoint(std::max(a.left(), b.left()), std::max(a.top(), b.top())),
                 QPoint(std::min(a.right(), b.right()), std::min(a.bottom(), b.bottom())));
}
constexpr QRect Bounding(const QRect& a, const QRect& b) {
    return QRect(QPoint(std::min(a.left(), b.left()), std::min(a.top(), b.top())),
                 QPoint(std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom())));
}

// The whole numbers at or below and at or above a value within an int's range.
constexpr int WholeAtOrBelow(double value) {
    const int whole = static_cast<int>(value);
    return whole > value ? whole - 1 : whole;
}
constexpr int WholeAtOrAbove(double value) {
    const int whole = static_cast<int>(value);
    return whole < value ? whole + 1 : whole;
}

// The whole pixels that a shape covers, partly covered ones included, as QRectF::toAlignedRect
// gives them; written out here so that a tick asks Qt for none of them.
constexpr QRect PixelsOf(const Shape& shape) {
    const double left = shape.Left;
    const double top = shape.Top;
    const int firstColumn = WholeAtOrBelow(left);
    const int firstRow = WholeAtOrBelow(top);
    const int pastColumn = WholeAtOrAbove(left + shape.Width);
    const int pastRow = WholeAtOrAbove(top + shape.Height);
    return QRect(firstColumn, firstRow, pastColumn - firstColumn, pastRow - firstRow);
}

// The lit pixels of a white disc that fills a box of this size exactly, as rectangles relative to
// the box's top left corner: each row is lit where the pixels' centres lie within the circle, and
// rows lit alike one under another make one rectangle.
std::vector<QRect> DiscSpans(QSize size);
