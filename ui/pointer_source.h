// SPDX-License-Identifier: MIT
// Where the game reads the pointer's place at its tick: the interface and the choice of the form
// that suits the window system.
#pragma once

#include <memory>
#include <optional>

class frmGame;

class PointerSource {
  public:
    virtual ~PointerSource() = default;

    // The pointer's last height over the game window, in the window's own pixels, if it moved
    // since this was last asked; only the last move counts.
    virtual std::optional<float> TakeLastMove() = 0;
};

// On X, a connection of the source's own to the X server, read at the tick so that a move wakes
// no thread of the game; elsewhere, or should that connection fail, Qt's mouse events.
std::unique_ptr<PointerSource> MakePointerSource(frmGame& window);
