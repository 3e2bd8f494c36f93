// Applying a message from the other player to this side's game.
#pragma once

#include <string_view>

struct Game;

// Applies one whole message: SETUP names the opponent in the caption, MOVE places the other
// paddle (and, on the client, the ball), STATE tells the client of a point, END says that the
// other player has left. A message that cannot be read is dropped without effect.
void HandleMessage(Game& game, std::string_view text);
