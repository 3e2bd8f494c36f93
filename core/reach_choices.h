// SPDX-License-Identifier: MIT
// What the host's player allowed the game to do to be found: each is off unless the player
// ticks them, so that nothing leaves the machine that the player did not ask for.
#pragma once

struct ReachChoices {
    // Tell everyone on the local network the game's name and port while it waits.
    bool announceOnNetwork = false;
    // Ask the home router to let the game's port in from the internet.
    bool openRouterPort = false;
    // Allocate an address on the relay that the command line names, for players on the internet
    // to join through.
    bool joinThroughRelay = false;
};
