// SPDX-License-Identifier: MIT
// The Qt variables that make a tick and a pointer move cheaper, and why each one does.
#include "app/qt_defaults.h"

#include <QByteArray>
#include <QtGlobal>

namespace {

void SetUnlessSet(const char* name) {
    if (!qEnvironmentVariableIsSet(name)) qputenv(name, QByteArray("1"));
}

}  // namespace

void ChooseLightQtDefaults() {
    // Qt's shared-memory transport of the window's pixels waits for the X server after every
    // paint: a round trip per tick. The few small areas that a tick repaints go faster through
    // the X connection itself.
    SetUnlessSet("QT_XCB_NO_MITSHM");
    // During play each tick turns the socket's read watch on and off; glib's event loop wakes
    // itself for each change to what it watches, two more passes per tick, where Qt's own loop
    // only notes the change.
    SetUnlessSet("QT_NO_GLIB");
    // The game reads nothing but the pointer's place, and the X server's plain pointer events
    // carry it. Through the XInput 2 extension every move comes as a longer event that takes Qt
    // more work, and more hand-overs between its X reader thread and the game's; touch screens
    // and tablets still move the pointer through the plain events.
    SetUnlessSet("QT_XCB_NO_XI2");
}
