// SPDX-License-Identifier: MIT
// Finding the display that Qt opened and connecting to it once more.
#include "ui/x_display.h"

#include <xcb/xcb.h>

#include <QGuiApplication>

// Last: Xlib defines macros, such as None and Bool, that Qt's headers would trip over.
#include <X11/Xlib.h>

xcb_connection_t* ConnectToQtsDisplay() {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                              : nullptr;
    // Qt takes its display from -display before DISPLAY, and only Qt knows which it used: the
    // name is asked of Qt's own connection, never read from the environment again.
    Display* qtsDisplay = x11 ? x11->display() : nullptr;
    if (qtsDisplay == nullptr) return nullptr;
    xcb_connection_t* connection = xcb_connect(XDisplayString(qtsDisplay), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return connection;
}
