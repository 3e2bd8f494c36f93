// SPDX-License-Identifier: MIT
// Builds and sends this side's SETUP message.
#include "game/send_setup.h"

#include "game/game.h"
#include "protocol/messages.h"

void SendSetup(Game& game) {
    game.ports.link.SendIfConnected(MakeSetupMessage(game.settings.PlayerName));
}
