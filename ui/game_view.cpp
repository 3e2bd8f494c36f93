// SPDX-License-Identifier: MIT
// The field and the waiting note put in the game window.
#include "ui/game_view.h"

#include <QStringList>

#include "game/game.h"
#include "ui/frm_game.h"
#include "ui/host_reach.h"

GameView::GameView(frmGame& window, const HostReach& reach) : window_(window), reach_(reach) {}

void GameView::Show(const Game& game) {
    window_.ShowField(game.field);
    window_.ShowNote(game.phase == GamePhase::WaitingForClient ? reach_.Note() : QStringList{});
}

void GameView::ShowAfterMessage(const Game& game) {
    if (game.phase != GamePhase::Playing) Show(game);
}
