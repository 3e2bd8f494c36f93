// SPDX-License-Identifier: MIT
// Writing and reading the beacon's datagram, strictly: anyone on the network can send one.
#include "protocol/lan_beacon.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "protocol/readable_name.h"

namespace {

constexpr std::string_view Prefix = "BIXO-LAN 1 A ";
constexpr std::string_view GoodbyePrefix = "BIXO-LAN 1 G ";
constexpr std::string_view AddressesPrefix = "BIXO-LAN 1 S ";
constexpr std::size_t InstanceDigits = 16;
constexpr std::size_t MostPortDigits = 5;

bool IsLowerHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Takes the text up to the next space off the front of rest; nothing if there is no space.
std::optional<std::string_view> TakeField(std::string_view& rest) {
    const std::size_t space = rest.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::string_view field = rest.substr(0, space);
    rest.remove_prefix(space + 1);
    return field;
}

std::optional<std::uint64_t> ReadInstance(std::string_view text) {
    if (text.size() != InstanceDigits) return std::nullopt;
    for (const char c : text) {
        if (!IsLowerHexDigit(c)) return std::nullopt;
    }
    std::uint64_t instance = 0;
    std::from_chars(text.data(), text.data() + text.size(), instance, 16);
    return instance;
}

std::optional<std::uint16_t> ReadPort(std::string_view text) {
    if (text.empty() || text.size() > MostPortDigits) return std::nullopt;
    for (const char c : text) {
        if (!IsDigit(c)) return std::nullopt;
    }
    unsigned port = 0;
    std::from_chars(text.data(), text.data() + text.size(), port);
    if (port < 1 || port > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

bool IsAddressCharacter(char c) {
    return IsLowerHexDigit(c) || (c >= 'A' && c <= 'F') || c == '.' || c == ':';
}

// The addresses after the instance, one space between two and none at either end.
std::optional<std::vector<std::string>> ReadAddresses(std::string_view rest) {
    std::vector<std::string> addresses;
    while (true) {
        const std::size_t space = rest.find(' ');
        const std::string_view address = rest.substr(0, space);
        if (address.empty() || address.size() > MostLanAddressChars ||
            addresses.size() == MostNamedLanAddresses) {
            return std::nullopt;
        }
        for (const char c : address) {
            if (!IsAddressCharacter(c)) return std::nullopt;
        }
        addresses.emplace_back(address);
        if (space == std::string_view::npos) return addresses;
        rest.remove_prefix(space + 1);
    }
}

std::string InstanceText(std::uint64_t value) {
    char instance[InstanceDigits] = {};
    char* end = std::to_chars(instance, instance + InstanceDigits, value, 16).ptr;
    const auto digits = static_cast<std::size_t>(end - instance);
    std::string text(InstanceDigits - digits, '0');
    text.append(instance, digits);
    return text;
}

}  // namespace

std::string BuildLanBeacon(const LanBeacon& beacon) {
    if (beacon.kind == LanBeaconKind::Goodbye) {
        return std::string(GoodbyePrefix) + InstanceText(beacon.instance);
    }
    if (beacon.kind == LanBeaconKind::Addresses) {
        std::string datagram = std::string(AddressesPrefix) + InstanceText(beacon.instance);
        const std::size_t named = std::min(beacon.addresses.size(), MostNamedLanAddresses);
        for (std::size_t k = 0; k < named; ++k) datagram += ' ' + beacon.addresses[k];
        return datagram;
    }
    std::string datagram = std::string(Prefix) + InstanceText(beacon.instance);
    datagram += ' ';
    datagram += std::to_string(beacon.port);
    datagram += ' ';
    datagram += ReadableName(beacon.name);
    return datagram;
}

std::optional<LanBeacon> ParseLanBeacon(std::string_view datagram) {
    if (datagram.size() > MaxLanBeaconBytes) return std::nullopt;
    if (datagram.starts_with(GoodbyePrefix)) {
        const std::optional<std::uint64_t> instance =
            ReadInstance(datagram.substr(GoodbyePrefix.size()));
        if (!instance) return std::nullopt;
        return LanBeacon{
            .instance = *instance, .port = 0, .name = {}, .kind = LanBeaconKind::Goodbye};
    }
    if (datagram.starts_with(AddressesPrefix)) {
        std::string_view rest = datagram.substr(AddressesPrefix.size());
        const std::optional<std::string_view> instanceText = TakeField(rest);
        if (!instanceText) return std::nullopt;
        const std::optional<std::uint64_t> instance = ReadInstance(*instanceText);
        std::optional<std::vector<std::string>> addresses = ReadAddresses(rest);
        if (!instance || !addresses) return std::nullopt;
        return LanBeacon{.instance = *instance,
                         .port = 0,
                         .name = {},
                         .kind = LanBeaconKind::Addresses,
                         .addresses = std::move(*addresses)};
    }
    if (!datagram.starts_with(Prefix)) return std::nullopt;
    std::string_view rest = datagram.substr(Prefix.size());
    const std::optional<std::string_view> instanceText = TakeField(rest);
    if (!instanceText) return std::nullopt;
    const std::optional<std::uint64_t> instance = ReadInstance(*instanceText);
    if (!instance) return std::nullopt;
    const std::optional<std::string_view> portText = TakeField(rest);
    if (!portText) return std::nullopt;
    const std::optional<std::uint16_t> port = ReadPort(*portText);
    if (!port) return std::nullopt;
    std::string name = ReadableName(rest);
    if (name.empty()) return std::nullopt;
    return LanBeacon{.instance = *instance, .port = *port, .name = std::move(name)};
}
