// SPDX-License-Identifier: MIT
// The host's waiting note: which of the machine's addresses it offers the other player, and its
// words with addresses and without.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QHostAddress>
#include <QStringList>

#include "ui/waiting_note.h"

namespace {

QList<QHostAddress> Addresses(const QStringList& texts) {
    QList<QHostAddress> addresses;
    for (const QString& text : texts) addresses.append(QHostAddress(text));
    return addresses;
}

// Checks the choice: IPv4 before IPv6 in the machine's order, loopback never, link-local IPv6
// only when nothing else is there, and no more than three.
TEST(WaitingNote, OffersTheAddressesThatOthersCanUse) {
    struct Case {
        const char* name;
        QStringList machine;
        QStringList offered;
    };
    const Case cases[] = {
        {"IPv4 first",
         {"fe80::fc:ff:fe00:1", "2001:db8::2", "192.0.2.2", "fd00::2", "10.1.2.3"},
         {"192.0.2.2", "10.1.2.3", "2001:db8::2"}},
        {"at most three",
         {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"},
         {"10.0.0.1", "10.0.0.2", "10.0.0.3"}},
        {"link-local only when alone", {"fe80::1%eth0"}, {"fe80::1%eth0"}},
        {"link-local left out beside others", {"fe80::1%eth0", "fd00::2"}, {"fd00::2"}},
        {"loopback never", {"127.0.0.1", "::1", "127.0.1.1"}, {}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AddressesForOthers(Addresses(c.machine)), Addresses(c.offered));
    }
}

// Checks the note's lines: the port, then the addresses one a line, or this machine alone.
TEST(WaitingNote, NamesThePortAndWhereToConnect) {
    EXPECT_EQ(
        WaitingNote(4321, Addresses({"192.0.2.2", "fd00::2"})),
        QStringList({"Waiting on port 4321", "Others can connect to:", "192.0.2.2", "fd00::2"}));
    EXPECT_EQ(WaitingNote(65535, {}),
              QStringList({"Waiting on port 65535",
                           "Others can connect to:", "only this machine: 127.0.0.1"}));
}

// Checks that the lines that follow the note take the room of the last addresses, down to the
// likeliest one, which stays even where the field then runs over.
TEST(WaitingNote, FollowingLinesTakeTheRoomOfTheLastAddresses) {
    const QStringList three =
        WaitingNote(4321, Addresses({"192.0.2.2", "10.1.2.3", "2001:db8::2"}));
    struct Case {
        const char* name;
        QStringList following;
        QStringList shown;
    };
    const Case cases[] = {
        {"nothing follows", {}, three},
        {"one line fits beside three addresses", {"a"}, three + QStringList{"a"}},
        {"two lines take one address", {"a", "b"}, three.mid(0, 4) + QStringList{"a", "b"}},
        {"three lines take two", {"a", "b", "c"}, three.mid(0, 3) + QStringList{"a", "b", "c"}},
        {"the likeliest address stays", {"a", "b", "c", "d"},
         three.mid(0, 3) + QStringList{"a", "b", "c", "d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NoteWithin(three, c.following), c.shown);
    }
}

// Checks that a long line is broken at spaces into lines that fit the width, keeping every word
// in its order, and that a word wider than the width gets a line of its own.
TEST(WaitingNote, LongLinesAreBrokenAtSpacesToFit) {
    const QFontMetrics metrics{QFont()};
    const QString text = "The router did not answer: forward TCP port 4321 to 192.168.77.10 by hand.";
    const int width = metrics.horizontalAdvance("The router did not answer:");
    const QStringList lines = WrappedToWidth(text, metrics, width);
    EXPECT_GT(lines.size(), 1);
    for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
    EXPECT_EQ(lines.join(' '), text);
    EXPECT_EQ(WrappedToWidth("short", metrics, width), QStringList{"short"});
    EXPECT_EQ(WrappedToWidth("a verylongwordindeed b", metrics, metrics.horizontalAdvance("a b")),
              (QStringList{"a", "verylongwordindeed", "b"}));
}

}  // namespace
