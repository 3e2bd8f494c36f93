// SPDX-License-Identifier: MIT
// Tests of telling a router's external address that the internet can reach from one it cannot.
#include "protocol/address_kind.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

struct Ipv4Case {
    const char* text;
    AddressKind kind;
};

// Checks each range at its first and last address and the public neighbours just outside, so
// that a wrong prefix length or start is caught.
TEST(AddressKind, ClassifiesIpv4RangesAtTheirEdges) {
    const Ipv4Case cases[] = {
        {"0.0.0.0", AddressKind::OtherReserved},
        {"0.255.255.255", AddressKind::OtherReserved},
        {"1.0.0.0", AddressKind::Public},
        {"9.255.255.255", AddressKind::Public},
        {"10.0.0.0", AddressKind::Private},
        {"10.255.255.255", AddressKind::Private},
        {"11.0.0.0", AddressKind::Public},
        {"100.63.255.255", AddressKind::Public},
        {"100.64.0.0", AddressKind::Shared},
        {"100.127.255.255", AddressKind::Shared},
        {"100.128.0.0", AddressKind::Public},
        {"127.0.0.1", AddressKind::Loopback},
        {"169.254.1.2", AddressKind::LinkLocal},
        {"169.255.0.0", AddressKind::Public},
        {"172.15.255.255", AddressKind::Public},
        {"172.16.0.0", AddressKind::Private},
        {"172.31.255.255", AddressKind::Private},
        {"172.32.0.0", AddressKind::Public},
        {"192.0.0.8", AddressKind::OtherReserved},
        {"192.0.2.1", AddressKind::OtherReserved},
        {"192.0.3.0", AddressKind::Public},
        {"192.167.255.255", AddressKind::Public},
        {"192.168.1.1", AddressKind::Private},
        {"192.169.0.0", AddressKind::Public},
        {"198.17.255.255", AddressKind::Public},
        {"198.18.0.0", AddressKind::OtherReserved},
        {"198.19.255.255", AddressKind::OtherReserved},
        {"198.20.0.0", AddressKind::Public},
        {"198.51.100.7", AddressKind::OtherReserved},
        {"203.0.113.9", AddressKind::OtherReserved},
        {"203.0.114.0", AddressKind::Public},
        {"223.255.255.255", AddressKind::Public},
        {"224.0.0.1", AddressKind::OtherReserved},
        {"239.255.43.21", AddressKind::OtherReserved},
        {"255.255.255.255", AddressKind::OtherReserved},
        {"8.8.4.4", AddressKind::Public},
    };
    for (const Ipv4Case& test : cases) {
        const std::optional<std::uint32_t> address = ReadIpv4(test.text);
        ASSERT_TRUE(address.has_value()) << test.text;
        EXPECT_EQ(ClassifyIpv4(*address), test.kind) << test.text;
    }
}

struct Ipv6Case {
    const char* what;
    std::array<std::uint8_t, 16> address;
    AddressKind kind;
};

// Checks loopback, link-local, unique local, documentation and global IPv6 addresses, and that
// the all-zero address is not mistaken for loopback.
TEST(AddressKind, ClassifiesIpv6Ranges) {
    const Ipv6Case cases[] = {
        {"::1", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, AddressKind::Loopback},
        {"::", {}, AddressKind::OtherReserved},
        {"fe80::1", {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, AddressKind::LinkLocal},
        {"febf::1", {0xFE, 0xBF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, AddressKind::LinkLocal},
        {"fec0::1", {0xFE, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
         AddressKind::OtherReserved},
        {"fc00::1", {0xFC, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, AddressKind::Private},
        {"fd12::1", {0xFD, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, AddressKind::Private},
        {"2001:db8::1", {0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
         AddressKind::OtherReserved},
        {"2a01:4f8::1", {0x2A, 0x01, 0x04, 0xF8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
         AddressKind::Public},
        {"3fff::1", {0x3F, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, AddressKind::Public},
        {"ff02::1", {0xFF, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
         AddressKind::OtherReserved},
    };
    for (const Ipv6Case& test : cases) {
        EXPECT_EQ(ClassifyIpv6(test.address), test.kind) << test.what;
    }
}

// Checks that only four dot-separated numbers from 0 to 255 are read, as a router's empty or
// garbled answer must not pass for an address.
TEST(AddressKind, ReadsOnlyDottedIpv4) {
    EXPECT_EQ(ReadIpv4("203.0.113.5"), std::optional<std::uint32_t>(0xCB007105));
    EXPECT_EQ(ReadIpv4("0.0.0.0"), std::optional<std::uint32_t>(0));
    const char* unreadable[] = {"", "1.2.3", "1.2.3.4.5", "1.2.3.256", "1.2.3.", ".1.2.3",
                                "1..2.3", "1.2.3.4 ", "a.b.c.d", "1.2.3.1234", "::1"};
    for (const char* text : unreadable) {
        EXPECT_FALSE(ReadIpv4(text).has_value()) << '"' << text << '"';
    }
}

struct ExternalCase {
    std::string text;
    ExternalAddressUse use;
};

// Checks which of a router's reports of its own address may be shown to the player, which mean a
// translation beyond the router, and that loopback, unspecified, link-local, reserved, garbled and
// over-long reports are never taken for an address.
TEST(AddressKind, JudgesTheRoutersExternalAddress) {
    const ExternalCase cases[] = {
        {"93.184.216.34", ExternalAddressUse::Usable},
        {"8.8.4.4", ExternalAddressUse::Usable},
        {"10.1.2.3", ExternalAddressUse::SharedOrPrivate},
        {"192.168.1.1", ExternalAddressUse::SharedOrPrivate},
        {"172.16.0.9", ExternalAddressUse::SharedOrPrivate},
        {"100.64.0.1", ExternalAddressUse::SharedOrPrivate},
        {"127.0.0.1", ExternalAddressUse::Unusable},
        {"0.0.0.0", ExternalAddressUse::Unusable},
        {"169.254.7.7", ExternalAddressUse::Unusable},
        {"192.0.2.1", ExternalAddressUse::Unusable},
        {"240.0.0.1", ExternalAddressUse::Unusable},
        {"", ExternalAddressUse::Unusable},
        {"Connected", ExternalAddressUse::Unusable},
        {"111111111111111", ExternalAddressUse::Unusable},
        {std::string(1 << 20, '1'), ExternalAddressUse::Unusable},
        {"93.184.216.34" + std::string(1 << 20, '4'), ExternalAddressUse::Unusable},
    };
    for (const ExternalCase& test : cases) {
        EXPECT_EQ(JudgeExternalAddress(test.text), test.use) << test.text.substr(0, 40);
    }
}

struct ReportCase {
    const char* what;
    std::optional<std::string_view> status;
    std::optional<std::string_view> externalAddress;
    RouterReport report;
};

// Checks that a router that says it is down, one whose answer failed and one with a private
// address each come to their own verdict, that only "Connected" counts as up, and that an address
// left out, as miniupnpd does for a reserved one of its own, counts as private.
TEST(AddressKind, JudgesTheRoutersReport) {
    const std::string digits(1 << 20, '9');
    const ReportCase cases[] = {
        {"up, public", "Connected", "93.184.216.34", RouterReport::Usable},
        {"up, private", "Connected", "10.1.2.3", RouterReport::SharedOrPrivate},
        {"up, shared", "Connected", "100.64.0.7", RouterReport::SharedOrPrivate},
        {"up, loopback", "Connected", "127.0.0.1", RouterReport::Failed},
        {"up, unspecified", "Connected", "0.0.0.0", RouterReport::Failed},
        {"up, a megabyte of digits", "Connected", digits, RouterReport::Failed},
        {"up, the address call failed", "Connected", std::nullopt, RouterReport::Failed},
        {"up, the address left out", "Connected", "", RouterReport::SharedOrPrivate},
        {"down", "Disconnected", std::nullopt, RouterReport::NotConnected},
        {"down, with an address", "Disconnected", "93.184.216.34", RouterReport::NotConnected},
        {"connecting", "Connecting", "93.184.216.34", RouterReport::NotConnected},
        {"lower case", "connected", "93.184.216.34", RouterReport::NotConnected},
        {"the status call failed", std::nullopt, "93.184.216.34", RouterReport::Failed},
        {"an empty status", "", "93.184.216.34", RouterReport::Failed},
    };
    for (const ReportCase& test : cases) {
        EXPECT_EQ(JudgeRouterReport(test.status, test.externalAddress), test.report) << test.what;
    }
}

}  // namespace
