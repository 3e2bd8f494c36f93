// SPDX-License-Identifier: MIT
// The beacon by which a waiting host tells the players on its local network that it is there:
// one UDP datagram of readable text,
//
//     BIXO-LAN 1 A <instance> <port> <name>
//     BIXO-LAN 1 G <instance>
//
// "1" is the format's version, "A" says that a game is announced, <instance> tells one running
// copy of the game from another (16 lower-case hexadecimal digits), <port> is the TCP port that
// the host listens on (1 to 65535, decimal) and <name> is the host's player name in UTF-8, the
// rest of the datagram. "G" is the host's goodbye: the game announced under <instance> from this
// sender waits no more, and the datagram ends after the instance. The host's address is the
// datagram's sender, never a text in it. Copies that know only "A" ignore "G", as every reader
// ignores a kind it does not know.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The UDP port that beacons go to, and the groups that they are sent to: an administratively
// scoped IPv4 group and a link-local IPv6 one, so that they never leave the local network.
constexpr std::uint16_t LanBeaconPort = 43210;
constexpr char LanBeaconGroupIpv4[] = "239.255.43.21";
constexpr char LanBeaconGroupIpv6[] = "ff02::4321";
// A longer datagram is no beacon of ours and is ignored unread.
constexpr std::size_t MaxLanBeaconBytes = 512;

enum class LanBeaconKind { Announce, Goodbye };

// A goodbye has no port (0) and no name.
struct LanBeacon {
    std::uint64_t instance = 0;
    std::uint16_t port = 0;
    std::string name;
    LanBeaconKind kind = LanBeaconKind::Announce;
};

// The datagram's bytes for the beacon; an announcement's name is made readable first.
std::string BuildLanBeacon(const LanBeacon& beacon);

// The beacon in a datagram, or nothing where the datagram is not one of this version: too long,
// another prefix, version or kind, an instance that is not 16 lower-case hexadecimal digits; for
// an announcement a port that is not a number from 1 to 65535 or a name that is empty once made
// readable, for a goodbye anything after the instance.
std::optional<LanBeacon> ParseLanBeacon(std::string_view datagram);
