// SPDX-License-Identifier: MIT
// The disc's rows.
#include "ui/field_layout.h"

#include <algorithm>
#include <cmath>

// Qt's own unsmoothed ellipse comes out a row short at the top, so the disc is worked out here.
std::vector<QRect> DiscSpans(QSize size) {
    std::vector<QRect> spans;
    const double radius = size.width() / 2.0;
    for (int row = 0; row < size.height(); ++row) {
        const double dy = row + 0.5 - size.height() / 2.0;
        const double halfSpan = std::sqrt(std::max(0.0, radius * radius - dy * dy));
        const int first = static_cast<int>(std::ceil(radius - halfSpan - 0.5));
        const int last = static_cast<int>(std::floor(radius + halfSpan - 0.5));
        if (first > last) continue;
        const QRect span(first, row, last - first + 1, 1);
        if (!spans.empty() && spans.back().left() == span.left() &&
            spans.back().width() == span.width() && spans.back().bottom() + 1 == row) {
            spans.back().setHeight(spans.back().height() + 1);
        } else {
            spans.push_back(span);
        }
    }
    return spans;
}
