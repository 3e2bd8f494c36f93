// SPDX-License-Identifier: MIT
// Growing a control of fixed place and size until its whole text shows in the font it has.
#include "ui/grow_to_fit_text.h"

#include <QWidget>
#include <algorithm>

void GrowToFitText(QWidget& control) {
    const QSize hint = control.sizeHint();
    const int width = std::max(control.width(), hint.width());
    // The style's size for a button is roomier than the fixed one at any font, so the height
    // follows it only once a line of the text itself is taller than the control.
    const int height = control.fontMetrics().height() > control.height()
                           ? std::max(control.height(), hint.height())
                           : control.height();
    if (width == control.width() && height == control.height()) return;
    control.resize(width, height);
    control.raise();
}
