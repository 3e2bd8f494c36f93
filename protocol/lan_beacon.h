// SPDX-License-Identifier: MIT
// The beacon by which a waiting host tells the players on its local network that it is there:
// one UDP datagram of readable text,
//
//     BIXO-LAN 1 A <instance> <port> <name>
//     BIXO-LAN 1 G <instance>
//     BIXO-LAN 1 S <instance> <address> [<address> ...]
//
// "1" is the format's version, "A" says that a game is announced, <instance> tells one running
// copy of the game from another (16 lower-case hexadecimal digits), <port> is the TCP port that
// the host listens on (1 to 65535, decimal) and <name> is the host's player name in UTF-8, the
// rest of the datagram. "G" is the host's goodbye: the game announced under <instance> from this
// sender waits no more, and the datagram ends after the instance. "S" names the addresses that the
// host of <instance> sends its beacons from on the interface that carried this datagram (IPv4
// dotted, IPv6 without its scope, one space between two), so that a listener that hears one host
// over IPv4 and IPv6 can tell that both are the one machine; it is sent beside each announcement.
// The host's address is the datagram's sender, never a text in it: a listener connects only to an
// address that a beacon came from. Copies that know only "A" ignore "G" and "S", as every reader
// ignores a kind it does not know.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The UDP port that beacons go to, and the groups that they are sent to: an administratively
// scoped IPv4 group and a link-local IPv6 one, so that they never leave the local network.
constexpr std::uint16_t LanBeaconPort = 43210;
constexpr char LanBeaconGroupIpv4[] = "239.255.43.21";
constexpr char LanBeaconGroupIpv6[] = "ff02::4321";
// A longer datagram is no beacon of ours and is ignored unread.
constexpr std::size_t MaxLanBeaconBytes = 512;
// The addresses that one "S" datagram names at most: twelve of IPv6's longest text still fit in
// MaxLanBeaconBytes, and an interface seldom has more.
constexpr std::size_t MostNamedLanAddresses = 12;
// IPv6's longest text, eight groups of four digits and their colons.
constexpr std::size_t MostLanAddressChars = 39;

enum class LanBeaconKind { Announce, Goodbye, Addresses };

// A goodbye has no port (0) and no name; the addresses are those of an "S" datagram only.
struct LanBeacon {
    std::uint64_t instance = 0;
    std::uint16_t port = 0;
    std::string name;
    LanBeaconKind kind = LanBeaconKind::Announce;
    std::vector<std::string> addresses = {};
};

// The datagram's bytes for the beacon; an announcement's name is made readable first. The
// addresses of an "S" datagram are written as given, the first MostNamedLanAddresses of them.
std::string BuildLanBeacon(const LanBeacon& beacon);

// The beacon in a datagram, or nothing where the datagram is not one of this version: too long,
// another prefix, version or kind, an instance that is not 16 lower-case hexadecimal digits; for
// an announcement a port that is not a number from 1 to 65535 or a name that is empty once made
// readable, for a goodbye anything after the instance; for the addresses none, more than
// MostNamedLanAddresses, an empty one or one longer than MostLanAddressChars, or any character
// but hexadecimal digits, dots and colons. Whether each is a real address is the reader's to judge.
std::optional<LanBeacon> ParseLanBeacon(std::string_view datagram);
