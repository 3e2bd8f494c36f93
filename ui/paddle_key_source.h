// SPDX-License-Identifier: MIT
// Which way the player's paddle keys are held over the game window, kept as Qt's key events
// tell it until the tick asks. Qt brings the keys on every window system; the tick reads only
// what the last press or release left, and the desktop's repeats of a held key change nothing.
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
