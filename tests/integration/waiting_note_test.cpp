// SPDX-License-Identifier: MIT
// The host's waiting note: which of the machine's addresses it offers the other player, its words
// with addresses and without, and how it is fitted to the field.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QHostAddress>
#include <QStringList>
#include <QtGlobal>
#include <iostream>

#include "reach/offered_addresses.h"
#include "ui/fitted_note.h"
#include "ui/waiting_lines.h"

namespace {

QList<QHostAddress> Addresses(const QStringList& texts) {
    QList<QHostAddress> addresses;
    for (const QString& text : texts) addresses.append(QHostAddress(text));
    return addresses;
}

QList<MachineAddress> Usable(const QStringList& texts) {
    QList<MachineAddress> addresses;
    for (const QString& text : texts) addresses.append({.ip = QHostAddress(text)});
    return addresses;
}

MachineAddress Temporary(const char* text) { return {.ip = QHostAddress(text), .temporary = true}; }

MachineAddress Deprecated(const char* text) {
    return {.ip = QHostAddress(text), .deprecated = true};
}

// Checks the choice: global and private-range addresses, IPv4 before IPv6 in the machine's order,
// never loopback, temporary or deprecated ones, link-local ones only when nothing else is there
// and then never an IPv6 one, and no more than three.
TEST(WaitingNote, OffersTheAddressesThatOthersCanUse) {
    struct Case {
        const char* name;
        QList<MachineAddress> machine;
        OfferedAddresses offered;
    };
    const Case cases[] = {
        {"IPv4 first",
         Usable({"fe80::fc:ff:fe00:1", "2001:db8::2", "192.0.2.2", "fd00::2", "10.1.2.3"}),
         {Addresses({"192.0.2.2", "10.1.2.3", "2001:db8::2"})}},
        {"at most three",
         Usable({"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"}),
         {Addresses({"10.0.0.1", "10.0.0.2", "10.0.0.3"})}},
        {"deprecated and temporary ones do not push the stable one out",
         {Deprecated("2001:db8::a"), Temporary("2001:db8::b"), Deprecated("2001:db8::c"),
          {.ip = QHostAddress("2001:db8::d")}, Deprecated("10.0.0.9")},
         {Addresses({"2001:db8::d"})}},
        {"link-local IPv4 left out beside others", Usable({"169.254.7.1", "fd00::2"}),
         {Addresses({"fd00::2"})}},
        {"link-local IPv6 left out beside others", Usable({"fe80::1%eth0", "10.1.2.3"}),
         {Addresses({"10.1.2.3"})}},
        {"link-local IPv4 alone is offered for this network",
         Usable({"fe80::1%eth0", "169.254.7.1"}), {Addresses({"169.254.7.1"}), true}},
        {"link-local IPv6 alone is never shown", Usable({"fe80::1%eth0", "fe80::2%eth1"}),
         {{}, true}},
        {"a deprecated global one is no reason to hide the network",
         {Deprecated("2001:db8::a"), {.ip = QHostAddress("fe80::1%eth0")}}, {{}, true}},
        {"loopback never", Usable({"127.0.0.1", "::1", "127.0.1.1"}), {}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OfferedAddresses offered = AddressesForOthers(c.machine);
        EXPECT_EQ(offered.addresses, c.offered.addresses);
        EXPECT_EQ(offered.linkLocalOnly, c.offered.linkLocalOnly);
    }
}

// Checks which IPv6 address the router is asked to let players in to: the first global unicast
// one that the note offers, never a unique local, link-local, temporary or deprecated one, and
// none when the note offers none.
TEST(WaitingNote, LetsInTheFirstGlobalIpv6AddressOffered) {
    struct Case {
        const char* name;
        QList<MachineAddress> machine;
        QString letIn;  // empty: none
    };
    const Case cases[] = {
        {"global after IPv4", Usable({"192.168.1.10", "2a01:4f8::10"}), "2a01:4f8::10"},
        {"the first of two", Usable({"2a01:4f8::10", "2001:db8:1::10"}), "2a01:4f8::10"},
        {"unique local first", Usable({"fd00::5", "2001:db8:1::10"}), "2001:db8:1::10"},
        {"unique local only", Usable({"192.168.1.10", "fd00::5"}), ""},
        {"link-local only", Usable({"fe80::1"}), ""},
        {"temporary passed over",
         {Temporary("2a01:4f8::abcd"), {.ip = QHostAddress("2a01:4f8::10")}}, "2a01:4f8::10"},
        {"deprecated only", {Deprecated("2a01:4f8::10")}, ""},
        {"IPv4 only", Usable({"192.168.1.10", "10.0.0.2"}), ""},
        {"IPv4-mapped is not IPv6", Usable({"::ffff:192.0.2.1"}), ""},
        {"nothing", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QHostAddress letIn = AddressToLetIn(AddressesForOthers(c.machine));
        EXPECT_EQ(letIn.isNull() ? QString() : letIn.toString(), c.letIn);
    }
}

// The note's lines for the addresses offered on this port, with no other way found.
QStringList NoteFor(std::uint16_t port, const OfferedAddresses& offered) {
    return WaitingLinesOf(port, WaysInOf(offered, port)).waiting;
}

// Checks the note's lines: the port, then the addresses one a line, or this network's machines,
// or this machine alone.
TEST(WaitingNote, NamesThePortAndWhereToConnect) {
    EXPECT_EQ(
        NoteFor(4321, {Addresses({"192.0.2.2", "fd00::2"})}),
        QStringList({"Waiting on port 4321", "Others can connect to:", "192.0.2.2", "fd00::2"}));
    EXPECT_EQ(NoteFor(4321, {Addresses({"169.254.7.1"}), true}),
              QStringList({"Waiting on port 4321", "Others can connect to:",
                           "only this network's machines", "169.254.7.1"}));
    EXPECT_EQ(NoteFor(4321, {{}, true}),
              QStringList({"Waiting on port 4321", "Others can connect to:",
                           "only this network's machines"}));
    EXPECT_EQ(NoteFor(65535, {}),
              QStringList({"Waiting on port 65535",
                           "Others can connect to:", "only this machine: 127.0.0.1"}));
}

// Checks the addresses that this machine's interfaces offer, inside a network namespace whose
// interfaces carry a link-local IPv4 address, a deprecated IPv6 one, link-local IPv6 ones and
// global-looking ones; ctest runs it there, and it skips itself anywhere else.
TEST(AddressesInNamespace, OnlyTheUsableOnesAreOffered) {
    if (qEnvironmentVariable("BIXO_ADDRESS_NAMESPACE") != "1") {
        GTEST_SKIP() << "runs only in the namespace that in_address_netns.sh makes";
    }
    const QList<MachineAddress> machine = MachineAddresses();
    QStringList seen;
    for (const MachineAddress& address : machine) {
        seen.append(address.ip.toString() + (address.deprecated ? " deprecated" : ""));
    }
    std::cout << "[ figure ] the namespace's addresses: " << seen.join(", ").toStdString() << "\n";
    EXPECT_TRUE(seen.contains("fd00:77::3 deprecated")) << seen.join(", ").toStdString();
    // The kernel's order of one interface's IPv6 addresses is its own; IPv4 comes first all the same.
    QStringList offered;
    for (const QHostAddress& address : AddressesForOthers(machine).addresses) {
        offered.append(address.toString());
    }
    ASSERT_EQ(offered.size(), 3) << offered.join(", ").toStdString();
    EXPECT_EQ(offered.first(), "10.78.0.1");
    offered.sort();
    EXPECT_EQ(offered, QStringList({"10.78.0.1", "2001:db8:77::1", "fd00:77::2"}));
}

// Checks that a long line is broken at spaces into lines that fit the width, keeping every word
// in its order; that a word wider than the width is broken just after its colons or dots; and
// that a piece with neither is broken between its characters rather than run past the width.
TEST(WaitingNote, LongLinesAreBrokenAtSpacesToFit) {
    const QFontMetrics metrics{QFont()};
    const QString text = "The router did not answer: forward TCP port 4321 to 192.168.77.10 by hand.";
    const int width = metrics.horizontalAdvance("The router did not answer:");
    const QStringList lines = WrappedToWidth(text, metrics, width);
    EXPECT_GT(lines.size(), 1);
    for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
    EXPECT_EQ(lines.join(' '), text);
    EXPECT_EQ(WrappedToWidth("short", metrics, width), QStringList{"short"});
    const int narrow = metrics.horizontalAdvance("2001:db8:1234:");
    EXPECT_EQ(WrappedToWidth("to 2001:db8:1234:5678:9abc:def0:1234:5678 by", metrics, narrow),
              (QStringList{"to 2001:db8:", "1234:5678:", "9abc:def0:", "1234:5678 by"}));
    EXPECT_EQ(WrappedToWidth("at 192.168.177.100", metrics, metrics.horizontalAdvance("192.168.")),
              (QStringList{"at 192.", "168.177.", "100"}));
    const int tiny = metrics.horizontalAdvance("a b");
    const QStringList cut = WrappedToWidth("a verylongwordindeed b", metrics, tiny);
    EXPECT_GT(cut.size(), 3);
    EXPECT_EQ(cut.join("").remove(' '), "averylongwordindeedb");
    for (const QString& line : cut) {
        EXPECT_LE(metrics.horizontalAdvance(line), tiny) << line.toStdString();
    }
}

}  // namespace
