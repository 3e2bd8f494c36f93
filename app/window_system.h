// SPDX-License-Identifier: MIT
// The choice of Qt's window system for the game's fixed windows.
#pragma once

// Call before the application object is created. Under a Wayland session with XWayland at hand,
// and unless the player chose a Qt platform, the game's windows go through XWayland: Qt's own
// Wayland title bar offers maximise and minimise on every window whatever the window asks,
// while the desktop's window manager honours what the game's windows offer.
void PreferWindowSystemThatHonoursWindowButtons();
