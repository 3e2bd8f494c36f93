// SPDX-License-Identifier: MIT
// The wrapping check box of the setup window: a box without text and a caption that wraps.
#include "ui/wrapped_check_box.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <algorithm>

namespace {

// The indicator's width and the gap after it, as a check box lays out its own text.
constexpr int BoxWidth = 20;
constexpr int BoxHeight = 17;

}  // namespace

CheckBoxCaption::CheckBoxCaption(const QString& text, QCheckBox& box, QWidget* parent)
    : QLabel(text, parent), box_(box) {
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setBuddy(&box);
}

void CheckBoxCaption::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        box_.isEnabled()) {
        box_.toggle();
        box_.setFocus(Qt::MouseFocusReason);
    }
    QLabel::mouseReleaseEvent(event);
}

WrappedCheckBox::WrappedCheckBox(const QString& text, QWidget* parent)
    : QWidget(parent), box_(this), caption_(text, box_, this) {
    box_.setAccessibleName(text);
    box_.resize(BoxWidth, BoxHeight);
}

int WrappedCheckBox::heightForWidth(int width) const {
    return caption_.heightForWidth(width - BoxWidth);
}

// The indicator keeps the style's size at any font, beside the caption's first line; the caption
// takes the rest.
void WrappedCheckBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    box_.move(0, std::max(1, (caption_.fontMetrics().height() - BoxHeight) / 2));
    caption_.setGeometry(BoxWidth, 0, width() - BoxWidth, height());
}
