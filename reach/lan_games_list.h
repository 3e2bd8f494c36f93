// SPDX-License-Identifier: MIT
// The rules of the joining player's list of games heard on this network, apart from the sockets
// and with the time passed in: which beacon adds a game, which changes nothing, which takes a
// game away. Anyone on the network may send a beacon, with any instance and any source address,
// so an entry, once listed, never changes: it belongs to the address it was first heard from,
// with the port and name it was first heard with.
#pragma once

#include <QHostAddress>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/lan_beacon.h"

// A game heard on this network: the host's name, the address that its beacon came from (with
// its interface, for an IPv6 link-local one) and the port that it waits on. The entry number
// tells one entry of the list from every other for as long as the list lives.
struct LanGame {
    std::uint64_t entry = 0;
    std::uint64_t instance = 0;
    QString name;
    QHostAddress address;
    std::uint16_t port = 0;
};

struct HeardLanGame {
    LanGame game;
    std::int64_t lastHeardMs = 0;
};

// The entries in the order in which they were first heard.
struct LanGamesList {
    std::vector<HeardLanGame> heard;
    std::uint64_t lastEntry = 0;
};

// More games than this are not listed, so that a flood cannot fill the memory.
constexpr std::size_t MostLanGames = 32;
// One sender address holds no more entries than this, so that one machine cannot fill the list;
// a few, for the copies of the game that one machine may run side by side.
constexpr std::size_t MostLanGamesPerAddress = 4;

// Takes a beacon heard from sender at nowMs; true when the list changed. An announcement that
// matches a listed entry (instance, port and name) keeps the entry when it comes from the entry's
// address and changes nothing from any other: that is the host heard on another interface or
// family, or a copy. An announcement of a listed instance with another port or name is listed
// apart, under its own sender, so that the real host stays listed with its own address whichever
// is heard first, and a player is never sent to an address that a beacon did not come from. A
// goodbye takes away the instance's entries of its own sender only.
bool TakeLanBeacon(LanGamesList& list, const LanBeacon& beacon, const QHostAddress& sender,
                   std::int64_t nowMs, std::int64_t forgetAfterMs);

// Takes away the games not heard from their own address for forgetAfterMs; true when any went.
bool ForgetSilentLanGames(LanGamesList& list, std::int64_t nowMs, std::int64_t forgetAfterMs);

std::vector<LanGame> ListedLanGames(const LanGamesList& list);
