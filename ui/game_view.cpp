// SPDX-License-Identifier: MIT
// The field and the waiting note put in the game window.
#include "ui/game_view.h"

#include "game/game.h"
#include "ui/frm_game.h"
#include "ui/ui_texts.h"
#include "ui/waiting_lines.h"
#include "ui/ways_in_found.h"

GameView::GameView(frmGame& window, const WaysInFound& ways) : window_(window), ways_(ways) {}

void GameView::Show(const Game& game) {
    window_.ShowField(game.field);
    const WaitingLines note = game.phase == GamePhase::WaitingForClient
                                  ? WaitingLinesOf(ways_.Port(), ways_.Ways())
                                  : WaitingLines{};
    window_.ShowNote(note);
    Describe(game, note);
}

void GameView::Describe(const Game& game, const WaitingLines& note) {
    if (!note.empty()) {
        window_.Describe(WaitingDescription(note));
        return;
    }
    if (game.phase != GamePhase::Playing && game.phase != GamePhase::PointPause) return;
    const Playfield& field = game.field;
    const GameSettings& settings = game.settings;
    if (field.lblServerScore == describedServerScore_ &&
        field.lblConScore == describedClientScore_ && settings.OpponentName == describedOpponent_) {
        return;
    }
    describedServerScore_ = field.lblServerScore;
    describedClientScore_ = field.lblConScore;
    describedOpponent_ = settings.OpponentName;
    const std::string& serverName = settings.IsServer ? settings.PlayerName : settings.OpponentName;
    const std::string& clientName = settings.IsServer ? settings.OpponentName : settings.PlayerName;
    window_.Describe(
        QString::fromUtf8(ScoresDescriptionText)
            .arg(QString::fromStdString(serverName), QString::fromStdString(field.lblServerScore),
                 QString::fromStdString(clientName), QString::fromStdString(field.lblConScore)));
}

void GameView::ShowAfterMessage(const Game& game) {
    if (game.phase != GamePhase::Playing) Show(game);
}
