// SPDX-License-Identifier: MIT
// The game's parts stopped at its end, with or without a goodbye.
#include "ui/program_adapter.h"

#include "link/socket_control.h"
#include "ui/frm_game.h"
#include "ui/game_log.h"
#include "ui/host_reach.h"
#include "ui/tick_timer.h"

ProgramAdapter::ProgramAdapter(SocketControl& link, TickTimer& timer, frmGame& window,
                               HostReach& reach, QObject* parent)
    : QObject(parent), link_(link), timer_(timer), window_(window), reach_(reach) {
    connect(&link_, &SocketControl::goodbyeFinished, this, &ProgramAdapter::ended);
}

void ProgramAdapter::StopGame() {
    emit stopping();
    reach_.StopAnnouncing();
    timer_.Disarm();
    link_.Close();
    reach_.LetGoOfRouterPort();
    reach_.LetGoOfRelay();
    window_.hide();
}

void ProgramAdapter::EndProgram() {
    qCInfo(lcGame) << "the program ends: the message box was closed, or the window before a game"
                   << "began";
    StopGame();
    emit ended();
}

// The window goes at once; the program ends once the link has closed.
void ProgramAdapter::EndProgramAfterGoodbye() {
    qCInfo(lcGame) << "the game ends with a goodbye: the player closed the window";
    emit stopping();
    reach_.StopAnnouncing();
    timer_.Disarm();
    window_.hide();
    reach_.LetGoOfRouterPort();
    link_.CloseAfterGoodbye();
}

void ProgramAdapter::ReturnToSetup() {
    qCInfo(lcGame) << "back to the setup window after the message box";
    StopGame();
    emit setupWanted();
}
