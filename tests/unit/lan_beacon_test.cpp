// SPDX-License-Identifier: MIT
// Tests of the LAN beacon's datagram: the bytes a host sends, and which datagrams a joining
// player takes for a game.
#include "protocol/lan_beacon.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Runs BuildLanBeacon and ParseLanBeacon against datagrams written out by hand, and against each
// other. Announces and goodbyes share a layout with a prefix, a version and a kind letter before
// the instance; an announce goes on with port and name. The two table tests hand ParseLanBeacon
// one string per row and compare whether it gives a beacon before they look inside it. This
// constant is the 16-digit text of 0xc0ffee12345678, the number that the parsed instances are
// compared with, so the two must change together.
constexpr char Instance[] = "00c0ffee12345678";

// Puts an announce together by hand instead of through BuildLanBeacon, so that rows can hold
// malformed fields. The port is text for that reason: rows pass +43, 000043 or nothing at all.
std::string Beacon(const std::string& port, const std::string& name) {
    return std::string("BIXO-LAN 1 A ") + Instance + " " + port + " " + name;
}

// Checks the exact bytes of one beacon: the instance padded to 16 digits, the port in decimal,
// and the name made readable.
TEST(LanBeacon, BuildsTheExactBytes) {
    // The number has 14 hexadecimal digits, so two zeros go in front; the tab inside the name is
    // dropped, not replaced by a space.
    EXPECT_EQ(BuildLanBeacon({.instance = 0xc0ffee12345678, .port = 4321, .name = "Ann\tB"}),
              "BIXO-LAN 1 A 00c0ffee12345678 4321 AnnB");
}

// Checks that what the host builds the joining player reads back as it was.
TEST(LanBeacon, ReadsBackWhatItBuilds) {
    // Both numbers have all their bits set: the instance fills its 16 digits without padding, and
    // the port is the highest there is. The name has characters of two and three bytes in UTF-8.
    const LanBeacon sent{.instance = 0xffffffffffffffff, .port = 65535, .name = "Zo\u00eb \u6771"};
    const std::optional<LanBeacon> read = ParseLanBeacon(BuildLanBeacon(sent));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->instance, sent.instance);
    EXPECT_EQ(read->port, sent.port);
    EXPECT_EQ(read->name, sent.name);
}

struct ParseCase {
    const char* what;
    std::string datagram;
    std::optional<std::string> name;  // nothing where the datagram is ignored
    // Stays 0 in rows that are ignored, where the loop moves on before it compares ports.
    std::uint16_t port = 0;
};

// Checks which datagrams are taken for a game, and with which name and port.
TEST(LanBeacon, TakesOnlyWellFormedBeaconsOfThisVersion) {
    // The fields before the name take 13 + 16 + 1 + 2 + 1 = 33 bytes, so 479 letters fill the
    // datagram to 512. That size is still read, with the name cut to 32 letters, while one more
    // byte gets the whole datagram ignored.
    const std::string longest = Beacon("43", std::string(512 - Beacon("43", "").size(), 'x'));
    // Of an escape sequence just the control byte goes, so [2J stays in the name. A name with
    // nothing visible left gets the datagram ignored, even if it holds a space, yet the trailing
    // space of a good name is kept. 000043 is refused although its value, 43, is a good port.
    const ParseCase cases[] = {
        {"good", Beacon("43", "Ann"), "Ann", 43},
        {"name with spaces", Beacon("1", "Ann and Bob "), "Ann and Bob ", 1},
        {"highest port", Beacon("65535", "A"), "A", 65535},
        {"512 bytes", longest, std::string(32, 'x'), 43},
        {"513 bytes", longest + "x", std::nullopt},
        {"control characters in the name", Beacon("43", "\x1b[2JAnn\r\n\x7f"), "[2JAnn", 43},
        {"empty name", Beacon("43", ""), std::nullopt},
        {"name of control characters only", Beacon("43", "\t\n\x01"), std::nullopt},
        {"name of invisible characters only", Beacon("43", "\u200b\ufeff\u00ad\u200d "),
         std::nullopt},
        {"name broken by a line separator", Beacon("43", "Ann\u2028Bob"), "AnnBob", 43},
        {"no name field", std::string("BIXO-LAN 1 A ") + Instance + " 43", std::nullopt},
        {"port 0", Beacon("0", "Ann"), std::nullopt},
        {"port 65536", Beacon("65536", "Ann"), std::nullopt},
        {"port with a sign", Beacon("+43", "Ann"), std::nullopt},
        {"port of six digits", Beacon("000043", "Ann"), std::nullopt},
        {"empty port", Beacon("", "Ann"), std::nullopt},
        {"version 2", std::string("BIXO-LAN 2 A ") + Instance + " 43 Ann", std::nullopt},
        {"another kind", std::string("BIXO-LAN 1 Q ") + Instance + " 43 Ann", std::nullopt},
        {"wrong prefix", std::string("BIXO-LAX 1 A ") + Instance + " 43 Ann", std::nullopt},
        {"lower-case prefix", std::string("bixo-lan 1 A ") + Instance + " 43 Ann", std::nullopt},
        {"instance of 15 digits", "BIXO-LAN 1 A 0c0ffee12345678 43 Ann", std::nullopt},
        {"instance of 17 digits", "BIXO-LAN 1 A 000c0ffee12345678 43 Ann", std::nullopt},
        {"instance in capitals", "BIXO-LAN 1 A 00C0FFEE12345678 43 Ann", std::nullopt},
        {"instance not hexadecimal", "BIXO-LAN 1 A 00c0ffee1234567g 43 Ann", std::nullopt},
        {"nothing after the prefix", "BIXO-LAN 1 A ", std::nullopt},
        {"empty datagram", "", std::nullopt},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<LanBeacon> beacon = ParseLanBeacon(c.datagram);
        // Both must hold a value or both be empty, which is what allows *c.name to be read below.
        // A mismatch ends the whole test, so later rows do not run.
        ASSERT_EQ(beacon.has_value(), c.name.has_value());
        if (!beacon) continue;
        EXPECT_EQ(beacon->instance, 0xc0ffee12345678u);
        EXPECT_EQ(beacon->name, *c.name);
        EXPECT_EQ(beacon->port, c.port);
        EXPECT_EQ(beacon->kind, LanBeaconKind::Announce);
    }
}

// Checks the goodbye's exact bytes, and that it reads back with no port and no name.
TEST(LanBeacon, BuildsAndReadsTheGoodbye) {
    // Port and name are filled in so that the exact bytes below show the builder leaving them out
    // of a goodbye.
    const std::string goodbye = BuildLanBeacon({.instance = 0xc0ffee12345678,
                                                .port = 4321,
                                                .name = "Ann",
                                                .kind = LanBeaconKind::Goodbye});
    EXPECT_EQ(goodbye, "BIXO-LAN 1 G 00c0ffee12345678");
    const std::optional<LanBeacon> read = ParseLanBeacon(goodbye);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->kind, LanBeaconKind::Goodbye);
    EXPECT_EQ(read->instance, 0xc0ffee12345678u);
    // A port of 0 cannot be mistaken for an announced one, since an announce with port 0 is
    // ignored.
    EXPECT_EQ(read->port, 0);
    EXPECT_EQ(read->name, "");
}

struct GoodbyeCase {
    const char* what;
    std::string datagram;
    bool taken;
};

// Checks that a goodbye is taken only as written: the instance, and nothing after it.
TEST(LanBeacon, TakesOnlyWellFormedGoodbyes) {
    // Ends in the space between kind and instance; the row that lacks this space spells out its
    // own start.
    const std::string prefix = "BIXO-LAN 1 G ";
    // Nothing is trimmed before the check: one space or line feed after the 16 digits is enough to
    // get the goodbye ignored.
    const GoodbyeCase cases[] = {
        {"good", prefix + Instance, true},
        {"a space after the instance", prefix + Instance + " ", false},
        {"a port and name after it", prefix + Instance + " 43 Ann", false},
        {"a line feed after it", prefix + Instance + "\n", false},
        {"instance of 15 digits", prefix + "0c0ffee12345678", false},
        {"instance of 17 digits", prefix + "000c0ffee12345678", false},
        {"instance in capitals", prefix + "00C0FFEE12345678", false},
        {"no instance", prefix, false},
        {"no space before the instance", std::string("BIXO-LAN 1 G") + Instance, false},
        {"version 2", std::string("BIXO-LAN 2 G ") + Instance, false},
        {"lower-case kind", std::string("BIXO-LAN 1 g ") + Instance, false},
    };
    for (const GoodbyeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<LanBeacon> beacon = ParseLanBeacon(c.datagram);
        ASSERT_EQ(beacon.has_value(), c.taken);
        if (!beacon) continue;
        EXPECT_EQ(beacon->kind, LanBeaconKind::Goodbye);
        EXPECT_EQ(beacon->instance, 0xc0ffee12345678u);
    }
}

// Checks the exact bytes of the host's list of addresses, and that it reads back as it was.
TEST(LanBeacon, BuildsAndReadsTheAddresses) {
    const LanBeacon named{.instance = 0xc0ffee12345678,
                          .port = 0,
                          .name = {},
                          .kind = LanBeaconKind::Addresses,
                          .addresses = {"10.9.0.1", "fe80::1", "2001:db8::1"}};
    EXPECT_EQ(BuildLanBeacon(named), "BIXO-LAN 1 S 00c0ffee12345678 10.9.0.1 fe80::1 2001:db8::1");
    const std::optional<LanBeacon> read = ParseLanBeacon(BuildLanBeacon(named));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->kind, LanBeaconKind::Addresses);
    EXPECT_EQ(read->instance, named.instance);
    EXPECT_EQ(read->addresses, named.addresses);
}

struct AddressesCase {
    const char* what;
    std::string datagram;
    std::size_t count;  // the addresses taken; 0 where the datagram is ignored
};

// Checks that a list of addresses is taken only as written: one to twelve of them, one space
// between two, each of hexadecimal digits, dots and colons and no longer than IPv6's longest.
TEST(LanBeacon, TakesOnlyWellFormedAddresses) {
    const std::string prefix = std::string("BIXO-LAN 1 S ") + Instance;
    std::string twelve = prefix;
    for (int k = 0; k < 12; ++k) twelve += " ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff";
    const AddressesCase cases[] = {
        {"one", prefix + " 10.9.0.1", 1},
        {"IPv4 and IPv6", prefix + " 10.9.0.1 FE80::1", 2},
        {"twelve of the longest, within the datagram's bound", twelve, 12},
        {"thirteen addresses", twelve + " 1.2.3.4", 0},
        {"none", prefix, 0},
        {"a space and none", prefix + " ", 0},
        {"two spaces between two", prefix + " 10.9.0.1  fe80::1", 0},
        {"a space at the end", prefix + " 10.9.0.1 ", 0},
        {"an interface after a link-local one", prefix + " fe80::1%eth0", 0},
        {"a host name", prefix + " example.org", 0},
        {"a line feed", prefix + " 10.9.0.1\n", 0},
        {"an address of 40 characters", prefix + " " + std::string(40, '1'), 0},
        {"instance of 15 digits", "BIXO-LAN 1 S 0c0ffee12345678 10.9.0.1", 0},
        {"no instance", "BIXO-LAN 1 S 10.9.0.1", 0},
    };
    for (const AddressesCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<LanBeacon> beacon = ParseLanBeacon(c.datagram);
        ASSERT_EQ(beacon.has_value(), c.count > 0);
        if (!beacon) continue;
        EXPECT_EQ(beacon->kind, LanBeaconKind::Addresses);
        EXPECT_EQ(beacon->instance, 0xc0ffee12345678u);
        EXPECT_EQ(beacon->addresses.size(), c.count);
    }
}

}  // namespace
