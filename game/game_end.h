// SPDX-License-Identifier: MIT
// How a game ends: at once, or through a message box that the player closes first.
#pragma once

#include <string_view>

#include "game/game.h"

// Ends the program now; nothing of this game runs afterwards.
void EndGameNow(Game& game);

// Says goodbye a last time, then lets the link close and the program end; nothing of this game
// runs afterwards.
void EndAfterGoodbye(Game& game);

// Closes the link and shows the box; while it is open nothing moves and nothing is sent or read.
// When the player has closed it the program ends, or, for a game that never started, the setup
// window comes back. The detail, unless empty, says beneath the text what the system reported.
void ShowMessageThenEnd(Game& game, std::string_view title, std::string_view text,
                        std::string_view detail = {});
void ShowMessageThenReturnToSetup(Game& game, std::string_view title, std::string_view text);

// The player has closed the box that ShowMessageThenEnd or ShowMessageThenReturnToSetup opened.
void OnMessageClosed(Game& game);
