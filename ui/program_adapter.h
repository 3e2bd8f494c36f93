// SPDX-License-Identifier: MIT
// The program's life as the game asks for it: the end of the game's parts, and then the end of
// the program or the setup window again, which the composition root brings about.
#pragma once

#include <QObject>

#include "game/game_ports.h"

class frmGame;
class HostReach;
class SocketControl;
class TickTimer;

class ProgramAdapter : public QObject, public ProgramPort {
    Q_OBJECT

  public:
    ProgramAdapter(SocketControl& link, TickTimer& timer, frmGame& window, HostReach& reach,
                   QObject* parent = nullptr);

    void EndProgram() override;
    void EndProgramAfterGoodbye() override;
    void ReturnToSetup() override;

  signals:
    // The game's parts are about to stop; nothing of the game runs once they have.
    void stopping();
    // The game is over and the program is to end; nothing of this game runs any more.
    void ended();
    // The game could not start; the setup window is to come back.
    void setupWanted();

  private:
    // Nothing of the game is left running: no timer, no link, no window.
    void StopGame();

    SocketControl& link_;
    TickTimer& timer_;
    frmGame& window_;
    HostReach& reach_;
};
