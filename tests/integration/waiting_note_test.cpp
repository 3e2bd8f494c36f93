// SPDX-License-Identifier: MIT
// The host's waiting note: which of the machine's addresses it offers the other player, and its
// words with addresses and without.
#include <gtest/gtest.h>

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

}  // namespace
