// SPDX-License-Identifier: MIT
// The server keeps listening until its client speaks: a connection that leaves or stays silent
// before its first whole message is dropped, listening goes on, and a real client then plays.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "link/socket_control.h"
#include "tests/integration/raw_peer.h"
#include "tests/integration/server_with_peer.h"

namespace {

constexpr int WaitMs = 5'000;

// Connects a real client to the server, which the visitors have already been to, and checks that
// the two play.
void ExpectRealClientPlays(LinkedGame& server, int visitors = 1) {
    LinkedGame client(false, "Bob", "127.0.0.1", server.Port());
    client.Start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return server.captions.back() == "Ann VS Bob" && client.captions.back() == "Ann VS Bob";
        },
        WaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.HasPlayed() && client.HasPlayed(); }, WaitMs));
    EXPECT_EQ(std::count(server.sent.begin(), server.sent.end(), "SETUP_#_Ann"), visitors + 1)
        << "one SETUP for each visitor, one for the client";
    EXPECT_TRUE(server.messageBoxes.empty());
}

struct Visit {
    const char* what;
    std::string bytes;  // what the visitor says before it goes
    bool reset;         // whether it goes with a reset rather than a close
};

// A visitor that connects and goes again without a whole message, as a port scan does, leaves
// the server listening for its client, whichever way it goes.
TEST(Trial, VisitorThatLeavesLeavesTheServerWaiting) {
    const std::vector<Visit> visits = {
        {"connect and close", "", false},
        {"connect and reset", "", true},
        {"another protocol", "GET / HTTP/1.0\r\n\r\n", false},
        {"half a message", "MOVE_#_Eve_#_8", true},
    };
    for (const Visit& visit : visits) {
        SCOPED_TRACE(visit.what);
        ServerWithPeer side;
        ASSERT_TRUE(side.Connect(visit.bytes));
        LinkedGame& server = *side.server;
        EXPECT_EQ(server.sent, std::vector<std::string>{"SETUP_#_Ann"}) << "SETUP goes at once";
        visit.reset ? side.peer->Reset() : side.peer->Close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.captions.size() == 2; }, WaitMs));
        EXPECT_EQ(server.captions.back(), "Listening for client");
        EXPECT_FALSE(server.HasPlayed());
        ExpectRealClientPlays(server);
    }
}

// A connection that says nothing is dropped once its trial is over, not before, and while it is
// on trial others still get in; then a real client plays.
TEST(Trial, SilentConnectionIsDroppedAndOthersGetInMeanwhile) {
    constexpr int TrialMs = 600;
    ServerWithPeer side;
    side.timeouts.link.trialMs = TrialMs;
    QElapsedTimer sinceConnect;
    sinceConnect.start();
    ASSERT_TRUE(side.Connect(""));
    LinkedGame& server = *side.server;

    RawPeer third(server.Port());
    EXPECT_TRUE(third.IsConnected()) << "the server goes on listening";
    EXPECT_EQ(side.peer->Receive(), RawPeer::Ending::Open);

    // Both silent ones are dropped, each when its own trial is over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.captions.size() == 3; }, TrialMs + WaitMs));
    std::cout << "[ figure ] silent connection dropped after " << sinceConnect.elapsed() << " ms\n";
    EXPECT_GE(sinceConnect.elapsed(), TrialMs) << "not dropped before its trial is over";
    EXPECT_EQ(server.captions.back(), "Listening for client");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return side.peer->Receive() != RawPeer::Ending::Open; }, WaitMs))
        << "the silent one is shut out";
    EXPECT_FALSE(server.HasPlayed());
    ExpectRealClientPlays(server, 2);
}

}  // namespace
