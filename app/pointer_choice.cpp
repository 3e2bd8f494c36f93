// SPDX-License-Identifier: MIT
// The choice between the X server's own pointer events and Qt's mouse events.
#include "app/pointer_choice.h"

#include <QGuiApplication>

#include "ui/frm_game.h"
#include "ui/qt_pointer_source.h"
#include "ui/x_pointer_source.h"

std::unique_ptr<PointerSource> MakePointerSource(frmGame& window) {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                              : nullptr;
    if (x11) {
        if (auto source = XPointerSource::Open(window)) return source;
    }
    return std::make_unique<QtPointerSource>(window);
}
