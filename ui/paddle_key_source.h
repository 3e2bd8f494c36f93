// SPDX-License-Identifier: MIT
// Which way the player's paddle keys are held over the game window, kept as Qt's key events
// tell it until the tick asks; Qt brings key presses on every window system, and only a press
// or a release wakes the game, never a held key.
#pragma once

#include <QObject>

#include "play/paddles.h"

class QWidget;

class PaddleKeySource : public QObject {
  public:
    explicit PaddleKeySource(QWidget& window);

    // The way that the held keys move the paddle now: the last pressed of those still held.
    KeyDirection Held() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool upHeld_ = false;
    bool downHeld_ = false;
    KeyDirection lastPressed_ = KeyDirection::None;
};
