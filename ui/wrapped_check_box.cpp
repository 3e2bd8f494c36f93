// SPDX-License-Identifier: MIT
// The wrapping check box of the setup window: a box without text and a caption that wraps.
#include "ui/wrapped_check_box.h"

#include <QMouseEvent>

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

WrappedCheckBox::WrappedCheckBox(const QString& text, QRect geometry, QWidget* parent)
    : QWidget(parent), box_(this), caption_(text, box_, this) {
    setGeometry(geometry);
    box_.setAccessibleName(text);
    box_.setGeometry(0, 1, BoxWidth, BoxHeight);
    caption_.setGeometry(BoxWidth, 0, geometry.width() - BoxWidth, geometry.height());
}
