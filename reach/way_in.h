// SPDX-License-Identifier: MIT
// What one way in found for the other player, as a value: which way it is, the address and port
// that the other player types in, or the reason that there is none; ui/ puts it into words.
#pragma once

#include <QString>
#include <cstdint>

struct WayIn {
    // The ways in, in the order in which the waiting field tells of them.
    enum class Kind {
        // One of this machine's addresses, or what stands for them when there is none to offer.
        ThisMachine,
        // The beacon on this network; its address is the name that the games list shows.
        LanBeacon,
        // The router's IPv4 port mapping.
        RouterIpv4,
        // The router's IPv6 firewall opening; its address is the IPv6 address to let in.
        RouterIpv6,
        // The TCP relay on a TURN server.
        Relay,
    };
    // Why the way gives no address and port, or None when it does.
    enum class Reason {
        None,
        // The way is still being asked.
        Asking,
        // This machine has link-local addresses only, which reach no further than this network.
        OnlyThisNetwork,
        // This machine has no address that another machine can reach.
        OnlyThisMachine,
        // The beacon goes out on no interface.
        NotHeard,
        // The router's own address outside is shared by the provider.
        SharedAddress,
        // The router says it is not connected to the internet.
        NotConnected,
        // The router or the relay refused, or gave nothing of use.
        Refused,
        // Nothing answered in time.
        NoAnswer,
        // The router's opening told of before is gone; the port is the one it had outside.
        NoLongerForwarded,
        // The relay could not be reached.
        Unreachable,
        // The relay refused the user name or the password.
        CredentialsRefused,
        // The relay holds all the allocations it allows.
        NoQuota,
        // The relay's address is one that no one on the internet can reach.
        UnusableAddress,
        // The relay dropped the address that it gave.
        Lost,
    };

    Kind kind = Kind::ThisMachine;
    Reason reason = Reason::None;
    // What the other player types in or picks; for the router's reasons, this machine's address
    // that the port is to be forwarded or let in to, empty when it has none.
    QString address{};
    std::uint16_t port = 0;

    bool operator==(const WayIn&) const = default;
};
