// SPDX-License-Identifier: MIT
// The pixels that a shape covers are those that Qt's own rounding of its rectangle gives, wherever
// the shape stands: on whole pixels, between them, and above or left of the field; and where two
// of them meet is where Qt says they meet.
#include <gtest/gtest.h>

#include <QRectF>

#include "ui/field_layout.h"

namespace {

TEST(FieldLayout, ShapesCoverThePixelsThatQtRoundsThemTo) {
    const Shape shapes[] = {
        {0, 0, 13, 13},          {3, 2.5f, 13, 13},       {149.5f, 100.25f, 13, 13},
        {0.999f, 211.001f, 9, 57}, {-30, -30, 9, 57},     {-30.5f, -0.25f, 9, 57},
        {-0.5f, -1, 9, 57},      {299, 156, 9, 57},       {-1e6f, 1e6f, 13, 13},
    };
    for (const Shape& shape : shapes) {
        const QRect expected =
            QRectF(shape.Left, shape.Top, shape.Width, shape.Height).toAlignedRect();
        EXPECT_EQ(PixelsOf(shape), expected) << shape.Left << ", " << shape.Top;
    }
}

// The overlap and the bounding rectangle of two shapes' pixels are Qt's own.
TEST(FieldLayout, OverlapsAndBoundsAreQtsOwn) {
    const QRect pairs[][2] = {
        {{0, 0, 13, 13}, {5, 5, 13, 13}},     {{0, 0, 13, 13}, {13, 0, 13, 13}},
        {{0, 0, 13, 13}, {12, 12, 13, 13}},   {{10, 10, 50, 50}, {20, 20, 5, 5}},
        {{-30, -30, 9, 57}, {0, 0, 309, 213}}, {{154, 0, 1, 213}, {140, 100, 14, 14}},
        {{300, 156, 9, 57}, {0, 0, 13, 13}},
    };
    for (const auto& [a, b] : pairs) {
        EXPECT_EQ(!Overlap(a, b).isEmpty(), a.intersects(b)) << a.x() << "," << a.y();
        if (a.intersects(b)) {
            EXPECT_EQ(Overlap(a, b), a & b) << a.x() << "," << a.y();
        }
        EXPECT_EQ(Bounding(a, b), a.united(b)) << a.x() << "," << a.y();
    }
}

}  // namespace
