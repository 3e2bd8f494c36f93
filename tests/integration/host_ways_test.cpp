// SPDX-License-Identifier: MIT
// The host's ways in as the game's parts start them: only once the host listens, and with their
// word in the waiting field. The relay here is a plain listener on 127.0.0.1 that counts the
// connections made to it and answers nothing.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QMessageBox>
#include <QTcpServer>
#include <QtTest/QTest>
#include <memory>

#include "app/game_parts.h"
#include "core/game_settings.h"
#include "core/reach_choices.h"
#include "core/relay_account.h"
#include "tests/integration/free_port.h"

namespace {

constexpr int WaitMs = 5'000;
// Long enough for a relay asked at once to have been connected to, on a busy machine too.
constexpr int QuietMs = 500;
constexpr char RelayAsking[] = "Asking the relay for an address\u2026";

struct HostCase {
    const char* what;
    // Another program holds the host's port, so that it cannot listen.
    bool portTaken;
    bool relayAsked;
};

// Checks that the relay that the host chose is asked, and its word shown in the waiting field's
// description, once the host listens; and that a host that could not listen asks it nothing and
// tells of it nowhere.
TEST(HostWays, RelayIsAskedOnlyOnceTheHostListens) {
    const HostCase cases[] = {
        {"listening", false, true},
        {"port taken", true, false},
    };
    for (const HostCase& c : cases) {
        SCOPED_TRACE(c.what);
        QTcpServer relayServer;
        ASSERT_TRUE(relayServer.listen(QHostAddress::LocalHost));
        QTcpServer holder;
        GameSettings settings;
        settings.IsServer = true;
        settings.PlayerName = "Ann";
        settings.ServerPort = FreePort();
        if (c.portTaken) {
            ASSERT_TRUE(holder.listen(QHostAddress::Any, static_cast<quint16>(settings.ServerPort)));
        }
        auto account = std::make_shared<const RelayAccount>(
            RelayAccount{.host = "127.0.0.1", .port = relayServer.serverPort(), .user = "ann",
                         .password = SecretText("secret")});
        GameParts parts(settings, {}, ReachChoices{.joinThroughRelay = true}, {}, account);
        parts.Start();
        const QString described = parts.Window().accessibleDescription();
        EXPECT_TRUE(described.startsWith(QString("Waiting on port %1").arg(settings.ServerPort)))
            << described.toStdString();
        EXPECT_EQ(described.endsWith(RelayAsking), c.relayAsked) << described.toStdString();
        if (c.relayAsked) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return relayServer.hasPendingConnections(); }, WaitMs));
        } else {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return !parts.Window().findChildren<QMessageBox*>().empty(); }, WaitMs))
                << "the failure to listen is told";
            QTest::qWait(QuietMs);
            EXPECT_FALSE(relayServer.hasPendingConnections());
        }
    }
}

}  // namespace
