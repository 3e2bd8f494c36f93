// SPDX-License-Identifier: MIT
// Picking XWayland over Qt's own Wayland decorations when both are there.
#include "app/window_system.h"

#include <QByteArray>
#include <QtGlobal>

void PreferWindowSystemThatHonoursWindowButtons() {
    const bool platformChosen = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    const bool onWayland = qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    const bool xwaylandThere = qEnvironmentVariableIsSet("DISPLAY");
    if (!platformChosen && onWayland && xwaylandThere)
        qputenv("QT_QPA_PLATFORM", QByteArray("xcb"));
}
