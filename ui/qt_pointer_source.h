// SPDX-License-Identifier: MIT
// The pointer's place as Qt's mouse events over the game window tell it, kept until the tick
// asks: the form for Wayland, Qt's offscreen platform and an X server that the game's own
// connection could not reach.
#pragma once

#include <QObject>
#include <optional>

#include "ui/pointer_source.h"

class frmGame;

class QtPointerSource : public QObject, public PointerSource {
  public:
    explicit QtPointerSource(frmGame& window);

    std::optional<float> TakeLastMove() override;

  private:
    std::optional<float> lastMove_;
};
