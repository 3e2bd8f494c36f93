// SPDX-License-Identifier: MIT
// The game's window requests passed on to the game window and the message boxes over it.
#pragma once

#include <QObject>

#include "game/game_ports.h"

class frmGame;

class WindowAdapter : public QObject, public WindowPort {
    Q_OBJECT

  public:
    explicit WindowAdapter(frmGame& window, QObject* parent = nullptr);

    void SetCaption(std::string_view caption) override;
    void ShowGameWindow() override;
    void ShowMessage(std::string_view title, std::string_view text,
                     std::string_view detail) override;

  signals:
    // A message box is about to open; the ticks stop while it is open.
    void messageOpening();
    // The player closed the message box.
    void messageClosed();

  private:
    frmGame& window_;
};
