// SPDX-License-Identifier: MIT
// This machine's network interfaces, picked by what a use needs of them: the one enumeration
// behind the waiting note's addresses, the LAN beacon and the address on the home network.
#pragma once

#include <QList>
#include <QNetworkInterface>

// What an interface must be, beyond up and not loopback, which every use asks for.
struct InterfaceNeeds {
    // Its link is there as well: a cable in, a radio joined to its network.
    bool running = true;
    // It can multicast, as the LAN beacon's interfaces must.
    bool multicast = false;
};

// The waiting note's: interfaces that another player may reach this machine through.
constexpr InterfaceNeeds ReachableInterfaces{};
// The LAN beacon's: each one, not the one that the routing table would pick, as a second
// interface may hold the default route.
constexpr InterfaceNeeds MulticastInterfaces{.running = true, .multicast = true};
// Where the home network's address is looked for when the default route names no interface:
// any that is up, its link there or not.
constexpr InterfaceNeeds UpInterfaces{.running = false};

// Every interface that is up and not loopback, and meets the needs, in the system's order.
QList<QNetworkInterface> MachineInterfaces(InterfaceNeeds needs);

// Whether the interface has an address of that family, without which it can neither send to
// nor join that family's group.
bool HasAddressOf(const QNetworkInterface& networkInterface,
                  QAbstractSocket::NetworkLayerProtocol family);
