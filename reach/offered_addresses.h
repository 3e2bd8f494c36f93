// SPDX-License-Identifier: MIT
// This machine's addresses, which of them the host offers the other player as ways in, and which
// IPv6 one it asks the router to let players in to.
#pragma once

#include <QHostAddress>
#include <QList>
#include <cstdint>
#include <vector>

#include "reach/way_in.h"

// More would not fit in the field, and the first few are the likely ones.
constexpr int MostAddressesShown = 3;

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

// The addresses offered as ways in to the game on this port, in their order: first the line that
// says they reach only this network when that is so, or the one that says only this machine can
// connect when there is none.
std::vector<WayIn> WaysInOf(const OfferedAddresses& offered, std::uint16_t port);
