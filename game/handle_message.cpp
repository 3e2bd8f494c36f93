// SPDX-License-Identifier: MIT
// What each received message does to the records, the caption and the scoreboard.
#include "game/handle_message.h"

#include <string>
#include <variant>

#include "game/connection_texts.h"
#include "game/game.h"
#include "game/game_end.h"
#include "play/scoreboard.h"
#include "protocol/messages.h"
#include "protocol/readable_name.h"

namespace {

// Both captions read the server player's name, VersusText, the client player's name. The other side
// may send any text as its name, so only what reads as one line of a name is kept.
void Apply(Game& game, const SetupMessage& setup) {
    GameSettings& settings = game.settings;
    settings.OpponentName = ReadableName(setup.playerName);
    const std::string& serverName = settings.IsServer ? settings.PlayerName : settings.OpponentName;
    const std::string& clientName = settings.IsServer ? settings.OpponentName : settings.PlayerName;
    game.ports.window.SetCaption(serverName + std::string(VersusText) + clientName);
}

// The server reads only the other paddle; the client also takes the ball from the server, and
// applies nothing unless it can read the whole ball.
void Apply(Game& game, const MoveMessage& move) {
    if (game.settings.IsServer) {
        game.record.TheirPaddleTop = move.paddleTop;
        return;
    }
    if (!move.ballTop || !move.ballLeft) return;
    game.record.TheirPaddleTop = move.paddleTop;
    game.record.RemoteBallLeft = *move.ballLeft;
    game.record.RemoteBallTop = *move.ballTop;
}

// Points are the server's to decide, so only the client takes word of one.
void Apply(Game& game, const StateMessage& state) {
    if (game.settings.IsServer) return;
    GameRecord& record = game.record;
    if (state.outcome == ClientWonWord) {
        ++record.MyScore;
    } else {
        ++record.TheirScore;
    }
    record.GameEvent = GameEventCode::EventPointReported;
    ShowScores(record, game.field, game.settings.IsServer);
}

// A player who has asked to close has chosen to leave already, so when both leave at once the
// other's goodbye needs no box: this side says its own goodbye, twice as ever, and ends.
void Apply(Game& game, const EndMessage&) {
    if (game.closeRequested) {
        game.ports.link.SendIfConnected(MakeEndMessage(game.settings.PlayerName));
        EndAfterGoodbye(game);
        return;
    }
    ShowMessageThenEnd(game, GameEndTitle, FarewellText);
}

}  // namespace

void HandleMessage(Game& game, const Message& message) {
    if (game.phase == GamePhase::ShowingMessage || game.phase == GamePhase::Ended) return;
    std::visit([&game](const auto& kind) { Apply(game, kind); }, message);
}
