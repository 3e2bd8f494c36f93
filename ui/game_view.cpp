// SPDX-License-Identifier: MIT
// The field and the waiting note put in the game window.
#include "ui/game_view.h"

#include <QStringList>

#include "game/game.h"
#include "ui/frm_game.h"
#include "ui/host_reach.h"
#include "ui/ui_texts.h"

GameView::GameView(frmGame& window, const HostReach& reach) : window_(window), reach_(reach) {}

void GameView::Show(const Game& game) {
    window_.ShowField(game.field);
    const QStringList note =
        game.phase == GamePhase::WaitingForClient ? reach_.Note() : QStringList{};
    window_.ShowNote(note);
    Describe(game, note);
}

void GameView::Describe(const Game& game, const QStringList& note) {
    if (!note.isEmpty()) {
        // The note's lines are wrapped to the field's width; read aloud they are one text.
        window_.Describe(note.join(' '));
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
