// SPDX-License-Identifier: MIT
// Where the game reads the pointer's place at its tick; the composition root chooses the form
// that suits the window system.
#pragma once

#include <optional>

class PointerSource {
  public:
    virtual ~PointerSource() = default;

    // The pointer's last height over the game window, in the window's own pixels, if it moved
    // since this was last asked; only the last move counts.
    virtual std::optional<float> TakeLastMove() = 0;
};
