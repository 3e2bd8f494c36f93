// SPDX-License-Identifier: MIT
// A connection of the game's own to the X server that Qt opened, whichever display -display or
// DISPLAY named.
#pragma once

struct xcb_connection_t;

// A new connection to Qt's X display, or null when Qt is not on X, its display cannot be named
// or the server cannot be reached. The caller disconnects it.
xcb_connection_t* ConnectToQtsDisplay();
