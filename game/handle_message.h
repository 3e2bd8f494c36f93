// SPDX-License-Identifier: MIT
// Applying a message from the other player to this side's game.
#pragma once

#include "protocol/messages.h"

struct Game;

// Applies one parsed message: SETUP names the opponent in the caption, MOVE places the other
// paddle (and, on the client, the ball), STATE tells the client of a point, END says that the
// other player has left. A MOVE that lacks a number this side reads is dropped without effect.
void HandleMessage(Game& game, const Message& message);
