// SPDX-License-Identifier: MIT
// The server keeps listening until its client introduces itself: connections that leave, stay
// silent or say anything but a SETUP are dropped or let be, listening goes on meanwhile, and a
// real client plays as soon as it comes.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "link/socket_control.h"
#include "protocol/messages.h"
#include "protocol/readable_name.h"
#include "tests/integration/raw_peer.h"
#include "tests/integration/server_with_peer.h"

namespace {

constexpr int WaitMs = 5'000;

// The descriptors that this process holds open.
int OpenDescriptors() {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                          std::filesystem::directory_iterator{}));
}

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

// Strangers of every kind come to the waiting host just before the real player: whatever they
// do, the host shows no box and does not end, and the player gets in at once, without a refusal.
// A 5 KB name is the player's own: a SETUP that long is a player too.
TEST(Trial, NoStrangerKeepsThePlayerOut) {
    struct Stranger {
        const char* what;
        int connections;    // how many come at once
        std::string bytes;  // what each says first
        bool closes;        // whether each goes again at once
        bool reconnects;    // whether each comes back whenever it is dropped
        int trialMs;        // the host's trial
        std::string playerName;
    };
    const std::string fiveKilobytes(5'000, 'k');
    const std::vector<Stranger> strangers = {
        {"closes at once", 1, "", true, false, 5'000, "Bob"},
        {"silent", 1, "", false, false, 5'000, "Bob"},
        {"one byte every 4 s", 1, "S", false, false, 5'000, "Bob"},
        {"50 at once", 50, "", false, false, 5'000, "Bob"},
        {"END first", 1, "END_#_x", false, false, 5'000, "Bob"},
        {"MOVE first", 1, MakeMoveMessage("x", 1, 2, 3, false), false, false, 5'000, "Bob"},
        {"STATE first", 1, "STATE_#_YOUWON", false, false, 5'000, "Bob"},
        {"none, the player's name is 5 KB", 0, "", false, false, 5'000, fiveKilobytes},
        {"reconnects whenever dropped", 1, "", false, true, 100, "Bob"},
    };
    for (const Stranger& stranger : strangers) {
        SCOPED_TRACE(stranger.what);
        const std::unique_ptr<LinkedGame> listening =
            StartListeningServer("Ann", {.link = {.trialMs = stranger.trialMs}});
        ASSERT_NE(listening, nullptr);
        LinkedGame& server = *listening;
        const int descriptorsBefore = OpenDescriptors();

        std::vector<std::unique_ptr<RawPeer>> visitors;
        const auto visit = [&] {
            auto visitor = std::make_unique<RawPeer>(server.Port());
            // Once the player is in, nobody else is let in.
            const bool waiting = server.captions.back() == "Listening for client";
            EXPECT_TRUE(visitor->IsConnected() || !waiting) << "a stranger was refused";
            if (!stranger.bytes.empty()) visitor->Send(stranger.bytes);
            if (stranger.closes) visitor->Close();
            return visitor;
        };
        for (int i = 0; i < stranger.connections; ++i) {
            visitors.push_back(visit());
            ASSERT_TRUE(visitors.back()->IsConnected());
        }
        // The host takes them all in and sends each its SETUP before the player comes.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return std::count(server.sent.begin(), server.sent.end(), "SETUP_#_Ann") >=
                       std::min<long>(stranger.connections, SocketControl::MostOnTrial);
            },
            WaitMs));
        // A stranger that comes back is dropped at least twice before the player comes.
        QTimer comeBack;
        int returns = 0;
        QObject::connect(&comeBack, &QTimer::timeout, [&] {
            for (std::unique_ptr<RawPeer>& visitor : visitors) {
                if (visitor->Receive() == RawPeer::Ending::Open) continue;
                visitor = visit();
                ++returns;
            }
        });
        if (stranger.reconnects) {
            comeBack.start(5);
            ASSERT_TRUE(QTest::qWaitFor([&] { return returns >= 2; }, WaitMs));
        }

        LinkedGame client(false, stranger.playerName, "127.0.0.1", server.Port());
        client.Start();
        const std::string caption = "Ann VS " + ReadableName(stranger.playerName);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return !server.captions.empty() && server.captions.back() == caption &&
                       client.HasPlayed();
            },
            1'000))
            << "the player is kept out";
        comeBack.stop();
        EXPECT_TRUE(client.messageBoxes.empty()) << client.messageBoxes.front();
        EXPECT_TRUE(server.messageBoxes.empty()) << server.messageBoxes.front();
        EXPECT_FALSE(server.ended);
        EXPECT_LE(OpenDescriptors(), descriptorsBefore +
                                         static_cast<int>(SocketControl::MostOnTrial) +
                                         stranger.connections + 4)
            << "the host holds more connections than it may";
    }
}

}  // namespace
