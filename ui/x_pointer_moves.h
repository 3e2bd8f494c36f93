// SPDX-License-Identifier: MIT
// The pointer's moves over one window, read straight from the X server's events before Qt's own
// handling of them: Qt hands each move through its window system queue, the application and the
// widget, which costs the game more for every move than reading the place itself. Anything else,
// and every event elsewhere than on X, goes on to Qt as before, so the window's mouseMoveEvent
// still reports the moves there.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QWidget>
#include <functional>

class XPointerMoves : public QAbstractNativeEventFilter {
  public:
    // Watches the window's moves from now on, and reports each one's height over the window in
    // the window's own pixels; it stops watching when it is destroyed.
    XPointerMoves(const QWidget& window, std::function<void(float y)> moved);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    const QWidget& window_;
    std::function<void(float y)> moved_;
};
