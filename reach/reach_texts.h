// SPDX-License-Identifier: MIT
// The words of the reach layer that the host's player reads.
#pragma once

// What the host's waiting field says of the router while the game asks it to let the game's port
// in and once it has answered: %1 and %2 are filled in as each text says.
// %1: the port the game listens on.
constexpr const char* RouterAskingText = "Asking the router to open port %1…";
// %1: the router's address on the internet, %2: the port it opened there.
constexpr const char* RouterOpenedText = "From the internet: %1 port %2";
// %1: the port the game listens on, %2: this machine's address on its home network.
constexpr const char* RouterSilentText =
    "The router did not answer: forward TCP port %1 to %2 by hand.";
constexpr const char* RouterSharedAddressText =
    "Your provider shares one address among many customers: players on the internet cannot "
    "reach this game.";
// Stands for this machine's address in RouterSilentText when it has none on a network.
constexpr const char* ThisComputerText = "this computer";
