// SPDX-License-Identifier: MIT
// The words of the reach layer that the players read; "%1" and the rest are filled in with
// QString::arg, as each text says.
#pragma once

// Games on this network: the host's line in its waiting field, and the joining player's list.
constexpr char AnnouncedAsText[] = "Announced on this network as %1";
constexpr char LanGamesTitle[] = "Games on this network:";
// The game's name, the address that its beacon came from (without the interface of a link-local
// one), and its port.
constexpr char LanGameEntryText[] = "%1 \u2014 %2 port %3";
// The second line of a row too wide for one, below the name: the address and the port, after the
// dash that joins them to the name on one line.
constexpr char LanGameWhereText[] = "\u2014 %1 port %2";
// The mark of a row whose game was heard in more than one way (from another address, or with
// another port or name), which anyone on the network can do by copying the host's beacon: %1 the
// row as above, %2 which of them it is in the order first heard, %3 how many there are. It comes
// first, as an IPv6 link-local address can make a row wider than the list.
constexpr char LanGameAlikeEntryText[] = "(%2 of %3) %1";
// What a screen reader reads of such a row, with the same %1, %2 and %3.
constexpr char LanGameAlikeAccessibleText[] =
    "%1, %2 of %3 entries of one game: ask its host which address its waiting window shows";
// Below the list while a row is marked.
constexpr char LanGamesAlikeText[] =
    "Marked rows are one game: ask its host which address is its own.";
// The beacon's UDP port.
constexpr char NoLanGamesText[] =
    "No games found here. A firewall on this machine may block UDP port %1.";
// Instead of the line above once games were heard and all have left.
constexpr char LanGamesEndedText[] = "The games heard here have ended.";

// What the host's waiting field says of the router while the game asks it to let the game's port
// in and once it has answered.
// %1: the port the game listens on.
constexpr char RouterAskingText[] = "Asking the router to open port %1…";
// %1: the router's address on the internet, %2: the port it opened there.
constexpr char RouterOpenedText[] = "From the internet: %1 port %2";
// %1: the port the game listens on, %2: this machine's address on its home network.
constexpr char RouterSilentText[] = "The router did not answer: forward TCP port %1 to %2 by hand.";
constexpr char RouterSharedAddressText[] =
    "Your provider shares one address among many customers: players on the internet cannot "
    "reach this game.";
constexpr char RouterNotConnectedText[] =
    "The router says it is not connected to the internet: players there cannot reach this game "
    "until it is.";
// %1: the port the game listens on, %2: this machine's address on its home network.
constexpr char RouterRefusedText[] =
    "The router would not open the port: forward TCP port %1 to %2 by hand.";
// %1: the port the router forwarded outside, %2: the port the game listens on, %3: this
// machine's address on its home network.
constexpr char RouterLostText[] =
    "The router no longer forwards port %1: forward TCP port %2 to %3 by hand, or host the game "
    "again.";
// What the waiting field says below the router's line when the router was also asked to let
// players in to this machine's IPv6 address through its firewall.
// %1: this machine's IPv6 address, %2: the game's port.
constexpr char PinholeOpenedText[] = "From the internet (IPv6): %1 port %2";
// %1: the port the game listens on, %2: this machine's IPv6 address.
constexpr char PinholeRefusedText[] =
    "The router would not let IPv6 players in: allow TCP port %1 to %2 in its firewall by hand.";
constexpr char PinholeNoControlText[] =
    "The router has no IPv6 firewall control: allow TCP port %1 to %2 in its firewall by hand.";
constexpr char PinholeLostText[] =
    "The router no longer lets IPv6 players in: allow TCP port %1 to %2 in its firewall by hand, "
    "or host the game again.";
// Stands for this machine's address in RouterSilentText when it has none on a network.
constexpr char ThisComputerText[] = "this computer";

// What the host's waiting field says of the relay that the command line names, while the game
// asks it for an address and once it has answered; the direct ways above stay as they are.
constexpr char RelayAskingText[] = "Asking the relay for an address…";
// %1: the relay's address, %2: the port on it that the joining player types in.
constexpr char RelayAllocatedText[] = "Through the relay: %1 port %2";
constexpr char RelayUnreachableText[] = "The relay could not be reached.";
constexpr char RelayCredentialsRefusedText[] = "The relay refused the user name or password.";
constexpr char RelayNoQuotaText[] = "The relay has no room for another game now.";
constexpr char RelayNoAnswerText[] = "The relay did not answer.";
constexpr char RelayRefusedText[] = "The relay would not give this game an address.";
constexpr char RelayUnusableAddressText[] =
    "The relay would not give this game an address that players on the internet can reach.";
constexpr char RelayLostText[] = "The relay dropped this game's address: host the game again.";
