// SPDX-License-Identifier: MIT
// Finding this machine's addresses and choosing which to offer and which to open.
#include "reach/offered_addresses.h"

#include <QDeadlineTimer>
#include <QNetworkInterface>

#include "reach/machine_interfaces.h"

QList<MachineAddress> MachineAddresses() {
    QList<MachineAddress> addresses;
    for (const QNetworkInterface& networkInterface : MachineInterfaces(ReachableInterfaces)) {
        for (const QNetworkAddressEntry& entry : networkInterface.addressEntries()) {
            // An address whose lifetimes the system does not tell is one set for good.
            const bool deprecated =
                entry.isLifetimeKnown() && entry.preferredLifetime().hasExpired();
            addresses.append({.ip = entry.ip(), .temporary = entry.isTemporary(),
                              .deprecated = deprecated});
        }
    }
    return addresses;
}

OfferedAddresses AddressesForOthers(const QList<MachineAddress>& machine) {
    QList<QHostAddress> ipv4;
    QList<QHostAddress> ipv6;
    QList<QHostAddress> linkLocalIpv4;
    bool anyLinkLocal = false;
    for (const MachineAddress& address : machine) {
        if (address.ip.isLoopback() || address.temporary || address.deprecated) continue;
        const bool isIpv4 = address.ip.protocol() == QAbstractSocket::IPv4Protocol;
        if (address.ip.isLinkLocal()) {
            anyLinkLocal = true;
            if (isIpv4) linkLocalIpv4.append(address.ip);
        } else if (isIpv4) {
            ipv4.append(address.ip);
        } else {
            ipv6.append(address.ip);
        }
    }
    const QList<QHostAddress> chosen = ipv4 + ipv6;
    if (!chosen.isEmpty()) return {.addresses = chosen.mid(0, MostAddressesShown)};
    return {.addresses = linkLocalIpv4.mid(0, MostAddressesShown),
            .linkLocalOnly = anyLinkLocal};
}

QHostAddress AddressToLetIn(const OfferedAddresses& offered) {
    // Global unicast addresses begin with the bits 001.
    constexpr quint8 GlobalUnicastMask = 0xE0;
    constexpr quint8 GlobalUnicastBits = 0x20;
    for (const QHostAddress& address : offered.addresses) {
        if (address.protocol() == QAbstractSocket::IPv6Protocol &&
            (address.toIPv6Address()[0] & GlobalUnicastMask) == GlobalUnicastBits) {
            return address;
        }
    }
    return {};
}

std::vector<WayIn> WaysInOf(const OfferedAddresses& offered, std::uint16_t port) {
    std::vector<WayIn> ways;
    if (offered.linkLocalOnly) {
        ways.push_back({.kind = WayIn::Kind::ThisMachine, .reason = WayIn::Reason::OnlyThisNetwork});
    }
    for (const QHostAddress& address : offered.addresses) {
        ways.push_back({.kind = WayIn::Kind::ThisMachine, .address = address.toString(), .port = port});
    }
    if (ways.empty()) {
        ways.push_back({.kind = WayIn::Kind::ThisMachine, .reason = WayIn::Reason::OnlyThisMachine});
    }
    return ways;
}
