// SPDX-License-Identifier: MIT
// Builds and sends this side's SETUP message.
#include "send_setup.h"

#include "game.h"
#include "messages.h"

void SendSetup(Game& game) {
    game.ports.SendIfConnected(MakeSetupMessage(game.settings.PlayerName));
}
