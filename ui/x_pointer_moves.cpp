// SPDX-License-Identifier: MIT
// Taking the plain X pointer-motion events of the game window.
#include "ui/x_pointer_moves.h"

#include <xcb/xproto.h>

#include <QCoreApplication>
#include <utility>

XPointerMoves::XPointerMoves(const QWidget& window, std::function<void(float y)> moved)
    : window_(window), moved_(std::move(moved)) {
    QCoreApplication::instance()->installNativeEventFilter(this);
}

bool XPointerMoves::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only says that another client sent the event.
    if ((event->response_type & 0x7f) != XCB_MOTION_NOTIFY) return false;
    const auto* motion = reinterpret_cast<const xcb_motion_notify_event_t*>(event);
    // The id is zero while the window has no X window of its own, and no event names zero.
    if (motion->event != window_.internalWinId()) return false;
    // The X server counts in the screen's pixels, the window in its own, which Qt may scale.
    moved_(static_cast<float>(motion->event_y / window_.devicePixelRatioF()));
    return true;
}
