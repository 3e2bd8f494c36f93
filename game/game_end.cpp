// SPDX-License-Identifier: MIT
// The ways out of a game.
#include "game/game_end.h"

#include "protocol/messages.h"

namespace {

// The link goes as the box comes, not when the player answers it: the other side, which may be
// waiting for its goodbye to be taken or may wake from a freeze meanwhile, is told at once.
void ShowEndingMessage(Game& game, std::string_view title, std::string_view text,
                       std::string_view detail, AfterMessage after) {
    if (game.phase == GamePhase::ShowingMessage || game.phase == GamePhase::Ended) return;
    game.ports.link.CloseLink();
    game.phase = GamePhase::ShowingMessage;
    game.afterMessage = after;
    game.ports.window.ShowMessage(title, text, detail);
}

}  // namespace

void EndGameNow(Game& game) {
    game.phase = GamePhase::Ended;
    game.ports.program.EndProgram();
}

void EndAfterGoodbye(Game& game) {
    game.ports.link.SendIfConnected(MakeEndMessage(game.settings.PlayerName));
    game.phase = GamePhase::Ended;
    game.ports.program.EndProgramAfterGoodbye();
}

void ShowMessageThenEnd(Game& game, std::string_view title, std::string_view text,
                        std::string_view detail) {
    ShowEndingMessage(game, title, text, detail, AfterMessage::EndProgram);
}

void ShowMessageThenReturnToSetup(Game& game, std::string_view title, std::string_view text) {
    ShowEndingMessage(game, title, text, {}, AfterMessage::ReturnToSetup);
}

void OnMessageClosed(Game& game) {
    if (game.phase != GamePhase::ShowingMessage) return;
    game.phase = GamePhase::Ended;
    if (game.afterMessage == AfterMessage::ReturnToSetup) {
        game.ports.program.ReturnToSetup();
    } else {
        game.ports.program.EndProgram();
    }
}
