// SPDX-License-Identifier: MIT
// Two games in one process over real loopback TCP: connecting, playing, scoring both ways and
// ending, and the link's failures as the player meets them.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <algorithm>
#include <stdexcept>

#include "protocol/messages.h"
#include "tests/integration/linked_game.h"

namespace {

constexpr int ConnectWaitMs = 5'000;
constexpr int PlayWaitMs = 30'000;

int CountOf(const std::vector<std::string>& texts, const std::string& text) {
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

LinkedGame& ListeningServer(const std::unique_ptr<LinkedGame>& server) {
    if (!server) throw std::runtime_error("the server could not listen on any free port");
    return *server;
}

// Starts a server and a client on a free port and waits until both have read the other's SETUP.
struct ConnectedPair {
    explicit ConnectedPair(const std::string& host = "127.0.0.1")
        : listening(StartListeningServer("Ann")),
          server(ListeningServer(listening)),
          port(server.Port()),
          client(false, "Bob", host, port) {
        client.Start();
    }

    bool WaitForBothCaptions() {
        return QTest::qWaitFor(
            [&] {
                return !server.captions.empty() && server.captions.back() == "Ann VS Bob" &&
                       !client.captions.empty() && client.captions.back() == "Ann VS Bob";
            },
            ConnectWaitMs);
    }

    std::unique_ptr<LinkedGame> listening;
    LinkedGame& server;
    int port;
    LinkedGame client;
};

// The two sides connect, play until each has won a point with both scoreboards equal, and the
// server's player closes: END goes out twice, the client shows the goodbye, and both end.
TEST(Link, TwoGamesPlayScoreAndEnd) {
    ConnectedPair pair;
    ASSERT_TRUE(pair.WaitForBothCaptions());
    EXPECT_EQ(pair.server.sent.front(), "SETUP_#_Ann");
    EXPECT_EQ(pair.client.sent.front(), "SETUP_#_Bob");
    EXPECT_EQ(pair.client.captions.front(), "Connecting to host...");
    EXPECT_EQ(pair.server.captions.front(), "Listening for client");

    // The client's paddle stays at the top and the server's at the bottom, so both miss.
    pair.client.MovePointer(0);
    pair.server.MovePointer(212);
    // The server's paddle rests on the bottom, and the client sees it there.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return pair.client.ShownPaddleTop(ServerPaddle) == 156; }, 1'000));
    // The server tells each point that it decides.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::vector<std::string>& sent = pair.server.sent;
            return CountOf(sent, std::string(ServerWonPointMessage)) > 0 &&
                   CountOf(sent, std::string(ClientWonPointMessage)) > 0;
        },
        PlayWaitMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return pair.client.ShownScores() == pair.server.ShownScores(); }, 1'000))
        << "both scoreboards show the same points";

    pair.server.RequestWindowClose();
    EXPECT_TRUE(pair.server.WindowIsVisible()) << "the window stays until goodbye is said";
    ASSERT_TRUE(QTest::qWaitFor([&] { return pair.server.ended; }, 1'000));
    EXPECT_EQ(CountOf(pair.server.sent, "END_#_Ann"), 2);
    EXPECT_EQ(pair.server.sent.back(), "END_#_Ann");

    ASSERT_TRUE(QTest::qWaitFor([&] { return !pair.client.messageBoxes.empty(); }, 1'000));
    // The server's close of the link, which follows the goodbye, adds no second box.
    EXPECT_EQ(pair.client.messageBoxes,
              std::vector<std::string>{"Bixo for network|Spelet avslutades av din motspelare."});
    EXPECT_FALSE(pair.client.ended) << "the client ends only when its player closes the box";
    pair.client.CloseMessageBox();
    EXPECT_TRUE(pair.client.ended);
}

// A screen reader reads of the game window what its field shows as pixels: the waiting note
// while the server waits, then both players' names and points, anew after each point.
TEST(Link, ScreenReaderReadsTheNoteThenTheScores) {
    std::unique_ptr<LinkedGame> listening = StartListeningServer("Ann");
    LinkedGame& server = ListeningServer(listening);
    EXPECT_TRUE(server.WindowDescription().starts_with("Waiting on port " +
                                                       std::to_string(server.Port()) + " "))
        << server.WindowDescription();
    LinkedGame client(false, "Bob", "127.0.0.1", server.Port());
    client.Start();
    for (LinkedGame* side : {&server, &client}) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return side->WindowDescription() == "Ann 0, Bob 0"; },
                                    ConnectWaitMs))
            << side->WindowDescription();
    }
    // The client's paddle stays at the top, so the server wins the first point.
    client.MovePointer(0);
    server.MovePointer(212);
    for (LinkedGame* side : {&server, &client}) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return side->WindowDescription() == "Ann 1, Bob 0"; },
                                    PlayWaitMs))
            << side->WindowDescription();
    }
}

// The client reaches the server by a host name and by an IPv6 address as well.
TEST(Link, ClientTakesHostNamesAndIpv6Addresses) {
    for (const std::string host : {"localhost", "::1"}) {
        SCOPED_TRACE(host);
        ConnectedPair pair(host);
        // A name that does not resolve (no localhost in /etc/hosts) shows as the client's box.
        ASSERT_TRUE(pair.WaitForBothCaptions())
            << "the client's boxes: "
            << (pair.client.messageBoxes.empty() ? "none" : pair.client.messageBoxes.front());
        EXPECT_EQ(pair.client.captions.at(1), "Connected to " + host);
    }
}

// A client with nothing to connect to tells its player, with the system's reason beneath the
// fixed text, and ends once the box is closed.
TEST(Link, ClientWithNothingToConnectToFails) {
    LinkedGame client(false, "Bob", "127.0.0.1", FreePort());
    client.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client.messageBoxes.empty(); }, ConnectWaitMs));
    EXPECT_EQ(client.messageBoxes,
              std::vector<std::string>{
                  "Bixo Network Connection|Failed to connect to host.|Connection refused"});
    const std::vector<QMessageBox*> boxes = client.OpenMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->windowTitle(), "Bixo Network Connection");
    EXPECT_EQ(boxes[0]->text(), "Failed to connect to host.");
    EXPECT_EQ(boxes[0]->informativeText(), "Connection refused");
    client.CloseMessageBox();
    EXPECT_TRUE(client.ended);
}

// Once a game runs nobody else can connect to the server.
TEST(Link, SecondClientIsRefused) {
    ConnectedPair pair;
    ASSERT_TRUE(pair.WaitForBothCaptions());
    QTcpSocket intruder;
    QSignalSpy errors(&intruder, &QTcpSocket::errorOccurred);
    intruder.connectToHost("127.0.0.1", static_cast<quint16>(pair.port));
    ASSERT_TRUE(errors.wait(ConnectWaitMs));
    EXPECT_EQ(intruder.error(), QAbstractSocket::ConnectionRefusedError);
    const int movesBefore = pair.server.movesSent;
    EXPECT_TRUE(QTest::qWaitFor([&] { return pair.server.movesSent > movesBefore; }, 1'000))
        << "the game plays on";
    EXPECT_TRUE(pair.server.messageBoxes.empty());
}

// A peer that goes away without saying goodbye stops the game with the lost-link message, on
// either side.
TEST(Link, PeerThatLeavesWithoutGoodbyeIsNoticed) {
    {
        SCOPED_TRACE("the client disappears");
        const std::unique_ptr<LinkedGame> listening = StartListeningServer("Ann");
        ASSERT_NE(listening, nullptr);
        LinkedGame& server = *listening;
        const int port = server.Port();
        QTcpSocket peer;
        peer.connectToHost("127.0.0.1", static_cast<quint16>(port));
        ASSERT_TRUE(peer.waitForConnected(ConnectWaitMs));
        // A SETUP is whole once the next message begins, and only then is the peer the client.
        peer.write("SETUP_#_EveMOVE_#_Eve_#_80_#_100_#_150_#_False");
        peer.flush();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.HasPlayed(); }, ConnectWaitMs));
        peer.abort();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server.messageBoxes.empty(); }, ConnectWaitMs));
        EXPECT_EQ(server.messageBoxes,
                  std::vector<std::string>{"Bixo for network|The connection to the other player "
                                           "was lost."});
        server.CloseMessageBox();
        EXPECT_TRUE(server.ended);
    }
    {
        SCOPED_TRACE("the server disappears");
        QTcpServer listener;
        ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
        LinkedGame client(false, "Bob", "127.0.0.1", listener.serverPort());
        client.Start();
        ASSERT_TRUE(listener.waitForNewConnection(ConnectWaitMs));
        QTcpSocket* peer = listener.nextPendingConnection();
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.HasPlayed(); }, ConnectWaitMs));
        peer->disconnectFromHost();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !client.messageBoxes.empty(); }, ConnectWaitMs));
        EXPECT_EQ(client.messageBoxes.size(), 1u);
        EXPECT_NE(client.messageBoxes[0].find("was lost"), std::string::npos);
    }
}

// A port that another program holds gives the listen message, then the setup window again.
TEST(Link, PortInUseIsToldThenBackToSetup) {
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    const int port = holder.serverPort();
    LinkedGame server(true, "Ann", "", port);
    server.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.messageBoxes.empty(); }, ConnectWaitMs));
    EXPECT_EQ(
        server.messageBoxes,
        std::vector<std::string>{"Bixo Network Connection|The game could not listen on port " +
                                 std::to_string(port) +
                                 ": another program is already using it. Choose another "
                                 "port."});
    server.CloseMessageBox();
    EXPECT_TRUE(server.returnedToSetup);
    EXPECT_FALSE(server.ended);
}

}  // namespace
