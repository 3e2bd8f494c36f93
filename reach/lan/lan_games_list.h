// SPDX-License-Identifier: MIT
// The rules of the joining player's list of games heard on this network, apart from the sockets
// and with the time passed in: which beacon adds a game, which changes nothing, which takes a
// game away, and which of the games heard the window shows. Anyone on the network may send a
// beacon, with any instance and any source address, so nothing in a beacon tells the host from a
// copy: each address that a game is heard from is an entry of its own, and entries that share an
// instance are marked as alike, so that the player asks the host which address is its own.
// Entries of one host heard over IPv4 and IPv6 are shown as one row only where each one's own
// first list of addresses named the other's: a stranger can name anything from its own address,
// but not what the host's beacon names.
#pragma once

#include <QHostAddress>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "protocol/lan_beacon.h"

// A game heard on this network: the host's name, the address that its beacon came from (with
// its interface, for an IPv6 link-local one) and the port that it waits on. The entry number
// tells one entry of the list from every other for as long as the list lives. Entries of one
// instance are alike: alikeCount says how many the list holds, alikeNumber which of them this is
// in the order first heard; 1 of 1 for a game heard one way only.
struct LanGame {
    std::uint64_t entry = 0;
    std::uint64_t instance = 0;
    QString name;
    QHostAddress address;
    std::uint16_t port = 0;
    std::size_t alikeNumber = 1;
    std::size_t alikeCount = 1;
};

// The addresses are those that the first "S" datagram heard from the entry's own sender for its
// instance named (without scope), and stay as they were while the entry lives.
struct HeardLanGame {
    LanGame game;
    std::int64_t lastHeardMs = 0;
    bool namedHeard = false;
    std::vector<QHostAddress> named = {};
};

// A goodbye heard: an instance's from one address.
struct LanFarewell {
    std::uint64_t instance = 0;
    QHostAddress sender;
};

// The entries in the order in which they were first heard, and the goodbyes heard, the latest
// last.
struct LanGamesList {
    std::vector<HeardLanGame> heard;
    std::uint64_t lastEntry = 0;
    std::deque<LanFarewell> farewells;
};

// The list holds this many entries at most, so that a flood cannot fill the memory, and far more
// than it shows, so that strangers sending from many addresses leave room for a host heard later.
constexpr std::size_t MostHeldLanGames = 1024;
// The window shows no more than this many, the latest heard, so that the rows a player scrolls
// through stay few and a host heard after a crowd of others is among them at once.
constexpr std::size_t MostShownLanGames = 64;
// One sender address holds no more entries than this, so that one machine cannot fill the list;
// a few, for the copies of the game that one machine may run side by side.
constexpr std::size_t MostLanGamesPerAddress = 4;
// The goodbyes remembered, one per instance and address; as many as the list holds entries.
constexpr std::size_t MostLanFarewellsKept = MostHeldLanGames;

// Takes a beacon heard from sender at nowMs; true when the list changed. An announcement that
// matches a listed entry (instance, address, port and name) keeps the entry; any other is an
// entry of its own, whoever sent it, so that the real host is listed with its own address
// whichever is heard first and a player is never sent to an address that a beacon did not come
// from. In a full list the entry heard least lately gives way. A goodbye takes away the
// instance's entries of its own sender, and only the first goodbye of each instance and sender
// counts, whether or not it took anything away: a stranger can forge the host's address, so after
// that those entries go only when they fall silent. A host heard from several addresses says
// goodbye from each, and each of its entries goes. The addresses that a host names count only for
// its entries of that sender that have none yet.
bool TakeLanBeacon(LanGamesList& list, const LanBeacon& beacon, const QHostAddress& sender,
                   std::int64_t nowMs, std::int64_t forgetAfterMs);

// Takes away the games not heard from their own address for forgetAfterMs; true when any went.
bool ForgetSilentLanGames(LanGamesList& list, std::int64_t nowMs, std::int64_t forgetAfterMs);

// The rows that the window shows: entries of one instance, port and name whose first addresses
// each name the other's sender make one row, under the address of theirs that a player on another
// machine could type (IPv4 first, then an IPv6 address that is not link-local), with the number of
// the entry first heard; the MostShownLanGames rows heard first most lately, in the order first
// heard, each marked with the other rows of its instance.
std::vector<LanGame> ListedLanGames(const LanGamesList& list);
