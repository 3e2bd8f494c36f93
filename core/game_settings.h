// SPDX-License-Identifier: MIT
// What the player chose in the setup window and what was learnt of the other player; one
// instance lives for the whole run.
#pragma once

#include <cstdint>
#include <string>

struct GameSettings {
    std::string ServerHost;  // host that the client connects to; unused on the server
    std::int32_t ServerPort = 0;
    std::string PlayerName;  // this player's name, as UTF-8
    bool IsServer = false;   // the copy that hosts the game and owns the ball
    std::string OpponentName;
};
