// SPDX-License-Identifier: MIT
// The form of pointer source that suits the window system.
#pragma once

#include <memory>

#include "ui/pointer_source.h"

class frmGame;

// On X, a connection of the source's own to the X server, read at the tick so that a move wakes
// no thread of the game; elsewhere, or should that connection fail, Qt's mouse events.
std::unique_ptr<PointerSource> MakePointerSource(frmGame& window);
