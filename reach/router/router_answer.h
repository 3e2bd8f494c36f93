// SPDX-License-Identifier: MIT
// What the router said when the game asked it to let the game's port in, through its address
// translation for IPv4 or through its firewall for IPv6, and the way in that it gives.
#pragma once

#include <QString>
#include <cstdint>

#include "reach/way_in.h"

struct RouterAnswer {
    // Which opening the answer is of: the IPv4 port forwarded, or the IPv6 address let in.
    enum class Family { Ipv4, Ipv6 };
    enum class Outcome {
        // The router forwards externalPort on externalAddress to the game.
        Opened,
        // The router's own address on the internet side is private or shared by the provider: a
        // mapping would not let anyone in.
        SharedAddress,
        // The router says it is not connected to the internet.
        NotConnected,
        // A router answered but refused the mapping, failed, gave an address that is no use, or
        // took longer than the game waits.
        Refused,
        // No router answered, through NAT-PMP or UPnP; for IPv6, no router with firewall control
        // answered through PCP or UPnP.
        NoAnswer,
        // The mapping told of before is gone, or its renewal was refused; externalPort was its
        // port outside.
        NoLongerForwarded,
    };
    Outcome outcome = Outcome::NoAnswer;
    QString externalAddress;
    std::uint16_t externalPort = 0;
    // How the answer came: "NAT-PMP", "UPnP", "PCP", "UPnP IGDv2" or empty when none did or the
    // game stopped waiting.
    QString way;
    Family family = Family::Ipv4;
};

// The way in that the answer gives, or why it gives none; lanAddress is this machine's address on
// the home network, which a port forwarded by hand is forwarded to, empty when it has none. An
// IPv6 answer names the IPv6 address that was to be let in (the answer's externalAddress)
// instead.
WayIn WayInOf(const RouterAnswer& answer, const QString& lanAddress);
