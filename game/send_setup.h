// SPDX-License-Identifier: MIT
// This side's introduction to the other player.
#pragma once

struct Game;

// Sends the SETUP message with this player's name, if the link is connected.
void SendSetup(Game& game);
