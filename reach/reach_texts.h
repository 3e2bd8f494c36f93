// SPDX-License-Identifier: MIT
// The texts that the reach layer gives the player to read.
#pragma once

// Games on this network: the host's line in its waiting field, and the joining player's list.
// "%1" and the rest are filled in with QString::arg.
constexpr char AnnouncedAsText[] = "Announced on this network as %1";
constexpr char LanGamesTitle[] = "Games on this network:";
// The game's name, the address that its beacon came from, and its port.
constexpr char LanGameEntryText[] = "%1 \u2014 %2 port %3";
// The beacon's UDP port.
constexpr char NoLanGamesText[] =
    "No games found here. A firewall on this machine may block UDP port %1.";
