// SPDX-License-Identifier: MIT
// The text boxes' selection a turn after their focus.
#include "ui/select_after_focus.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

SelectAfterFocus::SelectAfterFocus(QLineEdit& box) : QObject(&box), box_(box) {}

void SelectAfterFocus::Watch(QLineEdit& box) { box.installEventFilter(new SelectAfterFocus(box)); }

bool SelectAfterFocus::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &box_ || event->type() != QEvent::FocusIn) return false;
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason &&
        reason != Qt::ShortcutFocusReason) {
        return false;
    }
    // The box takes the focus as from a click on it, which leaves its text as it was; the
    // selection that Tab makes follows once the focus has been told.
    QFocusEvent plain(QEvent::FocusIn, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(&box_, &plain);
    QTimer::singleShot(0, &box_, [box = QPointer<QLineEdit>(&box_)] {
        if (box && box->hasFocus()) box->selectAll();
    });
    return true;
}
