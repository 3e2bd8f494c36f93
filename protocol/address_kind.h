// SPDX-License-Identifier: MIT
// What kind of address a router reports as its own on the internet side: one that the internet
// can reach, or one of the ranges that it cannot (private, shared by a provider, and the rest).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

enum class AddressKind {
    Public,
    // RFC 1918 for IPv4, unique local (fc00::/7) for IPv6.
    Private,
    // 100.64.0.0/10: the provider's own network behind its address translation (CGNAT).
    Shared,
    Loopback,
    LinkLocal,
    // This network, documentation, benchmarking, multicast and the other reserved ranges.
    OtherReserved,
};

// The address in host order, 10.0.0.1 being 0x0A000001.
AddressKind ClassifyIpv4(std::uint32_t address);

// The address's sixteen bytes in network order.
AddressKind ClassifyIpv6(const std::array<std::uint8_t, 16>& address);

// An IPv4 address written as four decimal numbers 0 to 255 joined by dots, as routers report
// their external address; nothing for any other text.
std::optional<std::uint32_t> ReadIpv4(std::string_view text);

// What a router's report of its own external address is good for.
enum class ExternalAddressUse {
    // An address that the internet reaches: it may be shown to the player.
    Usable,
    // A private or provider-shared address: the router sits behind another translation.
    SharedOrPrivate,
    // Loopback, unspecified, link-local, reserved, or no address at all: never shown.
    Unusable,
};

ExternalAddressUse JudgeExternalAddress(std::string_view text);

// What a router's own report says of reaching this game from the internet.
enum class RouterReport {
    Usable,
    SharedOrPrivate,
    NotConnected,
    // The router did not say, or said something that is no use.
    Failed,
};

// The router's report of its connection's status ("Connected" when it is up) and of its external
// address, each nothing where the router failed to give it.
RouterReport JudgeRouterReport(std::optional<std::string_view> status,
                               std::optional<std::string_view> externalAddress);
