// What each received message does to the records, the caption and the scoreboard.
#include "handle_message.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "connection_texts.h"
#include "fields.h"
#include "game.h"
#include "game_end.h"
#include "messages.h"
#include "scoreboard.h"
#include "whole_number.h"

namespace {

// Both captions read the server player's name, " VS ", the client player's name.
void ApplySetup(Game& game, std::string_view opponentName) {
    GameSettings& settings = game.settings;
    settings.OpponentName = opponentName;
    const std::string& serverName = settings.IsServer ? settings.PlayerName : settings.OpponentName;
    const std::string& clientName = settings.IsServer ? settings.OpponentName : settings.PlayerName;
    game.ports.SetCaption(serverName + " VS " + clientName);
}

// The server reads only the other paddle; the client also takes the ball from the server. Nothing
// is applied unless every number that this side reads can be read.
void ApplyMove(Game& game, const std::vector<std::string_view>& fields) {
    constexpr std::size_t paddleField = 2, ballTopField = 3, ballLeftField = 4;
    const bool isServer = game.settings.IsServer;
    const std::size_t needed = isServer ? paddleField + 1 : ballLeftField + 1;
    if (fields.size() < needed) return;
    const std::optional<std::int32_t> paddleTop = ReadWholeNumber(fields[paddleField]);
    if (!paddleTop) return;
    if (isServer) {
        game.record.TheirPaddleTop = *paddleTop;
        return;
    }
    const std::optional<std::int32_t> ballTop = ReadWholeNumber(fields[ballTopField]);
    const std::optional<std::int32_t> ballLeft = ReadWholeNumber(fields[ballLeftField]);
    if (!ballTop || !ballLeft) return;
    game.record.TheirPaddleTop = *paddleTop;
    game.record.RemoteBallLeft = *ballLeft;
    game.record.RemoteBallTop = *ballTop;
}

// Points are the server's to decide, so only the client takes word of one.
void ApplyState(Game& game, std::string_view outcome) {
    if (game.settings.IsServer) return;
    GameRecord& record = game.record;
    if (outcome == ClientWonWord) {
        ++record.MyScore;
    } else {
        ++record.TheirScore;
    }
    record.GameEvent = GameEventCode::EventPointReported;
    ShowScores(record, game.field, game.settings.IsServer);
}

}  // namespace

void HandleMessage(Game& game, std::string_view text) {
    if (game.phase == GamePhase::ShowingMessage || game.phase == GamePhase::Ended) return;
    const std::vector<std::string_view> fields = SplitFields(text);
    if (fields.size() < 2) return;
    const std::string_view kind = fields[0];
    if (kind == SetupKind) {
        ApplySetup(game, fields[1]);
    } else if (kind == MoveKind) {
        ApplyMove(game, fields);
    } else if (kind == StateKind) {
        ApplyState(game, fields[1]);
    } else if (kind == EndKind) {
        ShowMessageThenEnd(game, GameEndTitle, FarewellText);
    }
}
