// SPDX-License-Identifier: MIT
// What the router said when the game asked it to let the game's port in, through its address
// translation for IPv4 or through its firewall for IPv6, and how that reads.
#pragma once

#include <QString>
#include <cstdint>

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

// The waiting field's words while the router is being asked.
QString RouterAskingLine(std::uint16_t port);

// The waiting field's words for the router's answer; lanAddress is this machine's address on the
// home network, empty when it has none. An IPv6 answer names the IPv6 address that was to be let
// in (the answer's externalAddress) instead.
QString RouterAnswerLine(const RouterAnswer& answer, std::uint16_t port, const QString& lanAddress);
