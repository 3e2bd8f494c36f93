// SPDX-License-Identifier: MIT
// What the field tells the host while it waits for the other player: the port, and the addresses
// of this machine that the other player can type in as the server.
#pragma once

#include <QFontMetrics>
#include <QHostAddress>
#include <QList>
#include <QStringList>
#include <cstdint>
#include <vector>

// More would not fit in the field, and the first few are the likely ones.
constexpr int MostAddressesShown = 3;
// The port's line and the line that introduces the addresses.
constexpr int WaitingNoteLinesBeforeAddresses = 2;
// The lines that the field has room for.
constexpr int MostNoteLines = 6;

// One address of this machine, with what the system says of its use.
struct MachineAddress {
    QHostAddress ip;
    // An IPv6 privacy address, which the system replaces after a while.
    bool temporary = false;
    // Its preferred lifetime is over: the system keeps it only for the links that still use it.
    bool deprecated = false;

    bool operator==(const MachineAddress&) const = default;
};

// The addresses of this machine's network interfaces that are up and running, loopback left out.
QList<MachineAddress> MachineAddresses();

// What the note offers the other player.
struct OfferedAddresses {
    QList<QHostAddress> addresses;
    // The machine has link-local addresses only, which reach no further than this network.
    bool linkLocalOnly = false;

    bool operator==(const OfferedAddresses&) const = default;
};

// Of the given addresses, those worth telling another player: global and private-range ones, IPv4
// first, as most players type those, then IPv6; never loopback, temporary or deprecated ones, and
// link-local ones never beside others. With only link-local ones there, the IPv4 ones (169.254)
// are offered, but never an IPv6 one, which needs the name of the other machine's own interface.
// At most MostAddressesShown.
OfferedAddresses AddressesForOthers(const QList<MachineAddress>& machine);

// Of the addresses offered, the IPv6 one that the router is asked to let players in to through its
// firewall: the first global unicast one (2000::/3), never a unique local or link-local one, which
// the internet does not reach; null when there is none.
QHostAddress AddressToLetIn(const OfferedAddresses& offered);

// The note's lines, one address a line; without addresses it says that only a copy of the game
// on this machine can connect, and with link-local ones only, that only this network's can.
QStringList WaitingNote(std::uint16_t port, const OfferedAddresses& offered);

// The text in lines no wider than width, broken at spaces; a word wider than that has a line of
// its own.
QStringList WrappedToWidth(const QString& text, const QFontMetrics& metrics, int width);

// The waiting note with the lines that follow it, within MostNoteLines: the last addresses give
// way to them, down to the likeliest one, which stays.
QStringList NoteWithin(QStringList waitingNote, const QStringList& following);

// A part of what follows the waiting note (the beacon's line, the router's, the relay's), and
// whether it gives the other player a way in: an address and a port to type.
struct FollowingPart {
    QStringList lines;
    bool waysIn = false;
};

// The parts' lines, those that give a way in before those that say why one is missing or what is
// being asked, each kind in the parts' order: the field shows the first MostNoteLines lines, and
// a way in matters most.
QStringList WaysInFirst(const std::vector<FollowingPart>& parts);
