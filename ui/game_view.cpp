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
    const QString serverName = QString::fromStdString(settings.IsServer ? settings.PlayerName
                                                                        : settings.OpponentName);
    const QString clientName = QString::fromStdString(settings.IsServer ? settings.OpponentName
                                                                        : settings.PlayerName);
    // The other player's name comes with the game's first message; after it only a point
    // changes a score.
    QString happened;
    if (settings.OpponentName != describedOpponent_) {
        if (!settings.OpponentName.empty()) {
            happened = QString::fromUtf8(settings.IsServer ? ClientArrivedText : JoinedHostText)
                           .arg(QString::fromStdString(settings.OpponentName));
        }
    } else if (describedServerScore_.empty() && describedClientScore_.empty()) {
        // The scores' first showing is no point.
    } else if (field.lblServerScore != describedServerScore_) {
        happened = QString::fromUtf8(PointWonText).arg(serverName);
    } else {
        happened = QString::fromUtf8(PointWonText).arg(clientName);
    }
    describedServerScore_ = field.lblServerScore;
    describedClientScore_ = field.lblConScore;
    describedOpponent_ = settings.OpponentName;
    const QString scores = QString::fromUtf8(ScoresDescriptionText)
                               .arg(serverName, QString::fromStdString(field.lblServerScore),
                                    clientName, QString::fromStdString(field.lblConScore));
    window_.Describe(scores);
    if (!happened.isEmpty()) window_.Tell(happened + ' ' + scores);
}

void GameView::ShowAfterMessage(const Game& game) {
    if (game.phase != GamePhase::Playing) Show(game);
}
