// SPDX-License-Identifier: MIT
// Moving a window back within its screen's available area.
#include "ui/on_screen.h"

#include <QScreen>
#include <QWidget>

namespace {

// How far an edge from `low` to `high` moves to lie within `from` to `to`: the far edge first,
// then the near one, so that the near one wins where both cannot.
int MoveWithin(int low, int high, int from, int to) {
    int by = high > to ? to - high : 0;
    if (low + by < from) by = from - low;
    return by;
}

}  // namespace

void KeepOnItsScreen(QWidget& window) {
    if (!window.isVisible() || !window.isWindow()) return;
    const QScreen* screen = window.screen();
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    const QRect frame = window.frameGeometry();
    const QPoint by(MoveWithin(frame.left(), frame.right(), area.left(), area.right()),
                    MoveWithin(frame.top(), frame.bottom(), area.top(), area.bottom()));
    // A window's position is its frame's.
    if (!by.isNull()) window.move(frame.topLeft() + by);
}
