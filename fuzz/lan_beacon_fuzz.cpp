// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes, as a datagram from anyone on the network, to the beacon's reader, and
// checks that what it accepts is a beacon a player may see: an announcement with a port from 1 to
// 65535 and a name that is one readable line of at most 32 characters of valid UTF-8, or a
// goodbye with neither, or a host's list of one to twelve addresses of address characters, from a
// datagram of at most 512 bytes; and that writing the beacon again reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/setup_input.h"
#include "protocol/lan_beacon.h"
#include "protocol/readable_name.h"
#include "protocol/wire_text.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view datagram(reinterpret_cast<const char*>(data), size);
    const std::optional<LanBeacon> beacon = ParseLanBeacon(datagram);
    if (!beacon) return 0;
    Check(datagram.size() <= MaxLanBeaconBytes);
    if (beacon->kind == LanBeaconKind::Goodbye) {
        Check(beacon->port == 0 && beacon->name.empty());
        Check(BuildLanBeacon(*beacon) == datagram);
        return 0;
    }
    if (beacon->kind == LanBeaconKind::Addresses) {
        Check(beacon->port == 0 && beacon->name.empty());
        Check(!beacon->addresses.empty() && beacon->addresses.size() <= MostNamedLanAddresses);
        for (const std::string& address : beacon->addresses) {
            Check(!address.empty() && address.size() <= MostLanAddressChars);
            Check(address.find_first_not_of("0123456789abcdefABCDEF.:") == std::string::npos);
        }
        Check(BuildLanBeacon(*beacon) == datagram);
        return 0;
    }
    Check(beacon->addresses.empty());
    Check(beacon->port >= 1);
    Check(!beacon->name.empty());
    Check(IsValidUtf8(beacon->name));
    Check(ReadableName(beacon->name) == beacon->name);
    int characters = 0;
    for (const char c : beacon->name) characters += IsContinuation(c) ? 0 : 1;
    Check(characters <= MaxNameLength);

    const std::optional<LanBeacon> again = ParseLanBeacon(BuildLanBeacon(*beacon));
    Check(again.has_value());
    Check(again->kind == LanBeaconKind::Announce && again->instance == beacon->instance &&
          again->port == beacon->port && again->name == beacon->name);
    return 0;
}
