// SPDX-License-Identifier: MIT
// The address ranges that the internet cannot reach, and reading a dotted IPv4 address.
#include "protocol/address_kind.h"

namespace {

// Sorts addresses into kinds by their leading bits and turns a router's texts into a verdict.
// JudgeRouterReport looks at the status first and hands the address text to JudgeExternalAddress,
// which reads it with ReadIpv4 and has ClassifyIpv4 look the number up in the table of ranges.
// ClassifyIpv6 stands apart and tests the bytes directly. Nothing is kept between calls.
struct Ipv4Range {
    std::uint32_t first;
    int prefixLength;
    AddressKind kind;
};

// The reserved ranges; an address in none of them is public.
constexpr Ipv4Range Ipv4Ranges[] = {
    {0x00000000, 8, AddressKind::OtherReserved},  // 0.0.0.0/8 "this network"
    {0x0A000000, 8, AddressKind::Private},        // 10.0.0.0/8
    {0x64400000, 10, AddressKind::Shared},        // 100.64.0.0/10
    {0x7F000000, 8, AddressKind::Loopback},       // 127.0.0.0/8
    {0xA9FE0000, 16, AddressKind::LinkLocal},     // 169.254.0.0/16
    {0xAC100000, 12, AddressKind::Private},       // 172.16.0.0/12
    {0xC0000000, 24, AddressKind::OtherReserved}, // 192.0.0.0/24 protocol assignments
    {0xC0000200, 24, AddressKind::OtherReserved}, // 192.0.2.0/24 documentation
    {0xC0A80000, 16, AddressKind::Private},       // 192.168.0.0/16
    {0xC6120000, 15, AddressKind::OtherReserved}, // 198.18.0.0/15 benchmarking
    {0xC6336400, 24, AddressKind::OtherReserved}, // 198.51.100.0/24 documentation
    {0xCB007100, 24, AddressKind::OtherReserved}, // 203.0.113.0/24 documentation
    {0xE0000000, 4, AddressKind::OtherReserved},  // 224.0.0.0/4 multicast
    {0xF0000000, 4, AddressKind::OtherReserved},  // 240.0.0.0/4 and the broadcast address
};

bool InRange(std::uint32_t address, const Ipv4Range& range) {
    const std::uint32_t mask = ~std::uint32_t{0} << (32 - range.prefixLength);
    return (address & mask) == range.first;
}

}  // namespace

AddressKind ClassifyIpv4(std::uint32_t address) {
    // The ranges do not overlap, so their order does not affect the result.
    for (const Ipv4Range& range : Ipv4Ranges) {
        if (InRange(address, range)) return range.kind;
    }
    return AddressKind::Public;
}

AddressKind ClassifyIpv6(const std::array<std::uint8_t, 16>& address) {
    bool zeroUpToLast = true;
    for (int i = 0; i < 15; ++i) zeroUpToLast = zeroUpToLast && address[i] == 0;
    if (zeroUpToLast && address[15] == 1) return AddressKind::Loopback;
    // Ten bits are fixed (fe80::/10), so the second byte may be 0x80 to 0xBF.
    if (address[0] == 0xFE && (address[1] & 0xC0) == 0x80) return AddressKind::LinkLocal;
    if ((address[0] & 0xFE) == 0xFC) return AddressKind::Private;
    // 2001:db8::/32 is for documentation; the rest of 2000::/3 is the internet's.
    if (address[0] == 0x20 && address[1] == 0x01 && address[2] == 0x0D && address[3] == 0xB8) {
        return AddressKind::OtherReserved;
    }
    // Matches first bytes 0x20 to 0x3F. The documentation range lies inside them, so its test has
    // to come first.
    if ((address[0] & 0xE0) == 0x20) return AddressKind::Public;
    return AddressKind::OtherReserved;
}

std::optional<std::uint32_t> ReadIpv4(std::string_view text) {
    std::uint32_t address = 0;
    int numbers = 0;
    std::size_t at = 0;
    while (numbers < 4) {
        std::size_t digits = 0;
        std::uint32_t number = 0;
        // Stopping after three digits keeps the number at 999 or less, so it cannot overflow. A
        // fourth digit is left in place and fails the test for the dot or for the end. Leading
        // zeros are read as decimal: "010" is 10.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 3) {
            number = number * 10 + static_cast<std::uint32_t>(text[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0 || number > 255) return std::nullopt;
        address = (address << 8) | number;
        ++numbers;
        if (numbers < 4) {
            if (at >= text.size() || text[at] != '.') return std::nullopt;
            ++at;
        }
    }
    // Refuses anything after the fourth number, even a space or another dot.
    if (at != text.size()) return std::nullopt;
    return address;
}

ExternalAddressUse JudgeExternalAddress(std::string_view text) {
    const std::optional<std::uint32_t> address = ReadIpv4(text);
    if (!address) return ExternalAddressUse::Unusable;
    switch (ClassifyIpv4(*address)) {
        case AddressKind::Public: return ExternalAddressUse::Usable;
        case AddressKind::Private:
        case AddressKind::Shared: return ExternalAddressUse::SharedOrPrivate;
        case AddressKind::Loopback:
        case AddressKind::LinkLocal:
        case AddressKind::OtherReserved: break;
    }
    return ExternalAddressUse::Unusable;
}

RouterReport JudgeRouterReport(std::optional<std::string_view> status,
                               std::optional<std::string_view> externalAddress) {
    if (!status || status->empty()) return RouterReport::Failed;
    if (*status != "Connected") return RouterReport::NotConnected;
    if (!externalAddress) return RouterReport::Failed;
    // miniupnpd, which many routers run, leaves the address out when its own is private or
    // reserved: the router sits behind a translation of the provider's.
    if (externalAddress->empty()) return RouterReport::SharedOrPrivate;
    switch (JudgeExternalAddress(*externalAddress)) {
        case ExternalAddressUse::Usable: return RouterReport::Usable;
        case ExternalAddressUse::SharedOrPrivate: return RouterReport::SharedOrPrivate;
        case ExternalAddressUse::Unusable: break;
    }
    // Reached for text that is not an IPv4 address and for loopback, link-local and other reserved
    // ones.
    return RouterReport::Failed;
}
