// SPDX-License-Identifier: MIT
// Keeping a window within the part of its screen that the desktop leaves to windows.
#pragma once

class QWidget;

// Moves a shown window, title bar and frame included, back within its screen's available area
// where it reaches past it, as after it grew with a larger font; a window larger than the area
// keeps its title bar and left edge on the screen.
void KeepOnItsScreen(QWidget& window);
