// SPDX-License-Identifier: MIT
// Faults of the link and of the other player, each as the player meets it: connections that
// fail, ports that cannot be listened on, a peer that goes without a word, that sends what no
// game would, that knocks while a game runs, or whose program is killed or stopped. The time
// each takes to be noticed is printed as a figure.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkInterface>
#include <QProcess>
#include <QTcpServer>
#include <QtTest/QTest>
#include <algorithm>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "core/timing.h"
#include "protocol/messages.h"
#include "tests/integration/free_port.h"
#include "tests/integration/linked_game.h"
#include "tests/integration/raw_peer.h"
#include "tests/integration/server_with_peer.h"

namespace {

constexpr int WaitMs = 5'000;
const std::string LostBox = "Bixo for network|The connection to the other player was lost.";
const std::string FailedBox = "Bixo Network Connection|Failed to connect to host.";

void PrintFigure(const std::string& what, const QElapsedTimer& since) {
    std::cout << "[ figure ] " << what << ": noticed after " << since.elapsed() << " ms\n";
}

// A client that cannot reach the server tells its player why and ends once the box is closed.
void ExpectConnectFails(const std::string& host, int port, const std::string& reason) {
    LinkedGame client(false, "Bob", host, port);
    QElapsedTimer since;
    since.start();
    client.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client.messageBoxes.empty(); }, WaitMs));
    PrintFigure("connecting to " + host, since);
    EXPECT_EQ(client.messageBoxes, std::vector<std::string>{FailedBox + "|" + reason});
    client.CloseMessageBox();
    EXPECT_TRUE(client.ended);
}

// Nothing listens on the port: the system refuses the connection.
TEST(Fault, ConnectionRefusedIsTold) {
    ExpectConnectFails("127.0.0.1", FreePort(), "Connection refused");
}

// Whether this process runs in a network namespace with nothing but a loopback interface, as
// unshare -n makes it: there a lookup reaches no resolver and a packet goes nowhere.
bool InNamespaceWithoutRoute() {
    for (const QNetworkInterface& face : QNetworkInterface::allInterfaces()) {
        if (!face.flags().testFlag(QNetworkInterface::IsLoopBack)) return false;
    }
    return true;
}

// A host name that does not resolve is told as a failed connection. It runs only inside a network
// namespace with no route, where the lookup reaches no resolver; ctest runs it there.
TEST(NoRoute, HostNameThatDoesNotResolveIsTold) {
    if (!InNamespaceWithoutRoute()) {
        GTEST_SKIP() << "runs only in a network namespace without a route (unshare -n)";
    }
    ExpectConnectFails("nosuchhost.invalid", 43, "Host not found");
}

// An address that no route leads to fails within the call that starts connecting; the game hears
// of it all the same, with the system's reason, once it has begun to wait for the outcome. Only
// inside a namespace without a route, where nothing is sent anywhere; ctest runs it there.
TEST(NoRoute, NumericAddressWithNoRouteIsTold) {
    if (!InNamespaceWithoutRoute()) {
        GTEST_SKIP() << "runs only in a network namespace without a route (unshare -n)";
    }
    struct Unreachable {
        const char* address;
        const char* reason;
    };
    // With its loopback down the namespace has no IPv6 address to send from at all; ctest runs
    // this both ways.
    bool loopbackUp = false;
    for (const QNetworkInterface& face : QNetworkInterface::allInterfaces()) {
        loopbackUp = loopbackUp || face.flags().testFlag(QNetworkInterface::IsUp);
    }
    std::cout << "[ figure ] the namespace's loopback is " << (loopbackUp ? "up" : "down") << "\n";
    for (const Unreachable unreachable :
         {Unreachable{"10.0.0.1", "Network unreachable"},
          Unreachable{"2001:db8::1",
                      loopbackUp ? "Network unreachable" : "The address is not available"}}) {
        SCOPED_TRACE(unreachable.address);
        ExpectConnectFails(unreachable.address, 43, unreachable.reason);
    }
}

// The lowest port that the system lets a program without rights listen on.
int FirstUnprivilegedPort() {
    std::ifstream setting("/proc/sys/net/ipv4/ip_unprivileged_port_start");
    int port = 1024;
    setting >> port;
    return port;
}

// A port below 1024 is refused with the advice to take a higher one, unless this user may listen
// there, as the administrator may; then the game listens on it.
TEST(Fault, PortBelow1024ListensOnlyWithTheRights) {
    const bool mayListen = geteuid() == 0 || FirstUnprivilegedPort() <= 1000;
    int port = 1000;
    // With the rights, a low port that nothing holds; without them, any is refused.
    for (QTcpServer probe; mayListen && !probe.listen(QHostAddress::Any, port) && port < 1023;) {
        ++port;
    }
    LinkedGame server(true, "Ann", "", port);
    server.Start();
    // A failure to listen is told on the event loop's next turn.
    QCoreApplication::processEvents();
    if (mayListen) {
        EXPECT_TRUE(server.messageBoxes.empty());
        RawPeer visitor(port);
        EXPECT_TRUE(visitor.IsConnected());
        return;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.messageBoxes.empty(); }, WaitMs));
    EXPECT_EQ(
        server.messageBoxes,
        std::vector<std::string>{"Bixo Network Connection|The game could not listen on port " +
                                 std::to_string(port) +
                                 ": a port below 1024 needs administrator rights. A port "
                                 "from 1024 up works without them."});
    server.CloseMessageBox();
    EXPECT_TRUE(server.returnedToSetup);
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// A peer that closes or resets its end without END is noticed at once with the lost-link box;
// so is one that only stops sending and goes on reading, whose end only the reading can meet.
// At once is at the next tick: the game sends no more than one more MOVE before it knows.
TEST(Fault, PeerThatGoesWithoutGoodbyeIsNoticed) {
    struct Going {
        const char* what;
        void (RawPeer::*go)();
    };
    for (const Going going :
         {Going{"peer closed", &RawPeer::Close}, Going{"peer reset", &RawPeer::Reset},
          Going{"peer stopped sending", &RawPeer::StopSending}}) {
        SCOPED_TRACE(going.what);
        ServerWithPeer side;
        ASSERT_TRUE(side.Start());
        QElapsedTimer since;
        since.start();
        side.peer->Receive();
        const std::size_t receivedBefore = side.peer->received.size();
        (side.peer.get()->*going.go)();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                side.peer->Receive();
                return !side.server->messageBoxes.empty();
            },
            WaitMs));
        PrintFigure(going.what, since);
        EXPECT_EQ(side.server->messageBoxes, std::vector<std::string>{LostBox});
        EXPECT_LE(Occurrences(side.peer->received.substr(receivedBefore), "MOVE_#_"), 1);
    }
}

struct Delivery {
    const char* what;
    std::string bytes;
    bool bytewise;        // one byte per write
    std::int32_t paddle;  // where the peer's paddle is to stand afterwards
};

// Odd deliveries, a huge name and numbers that are no 32-bit numbers change nothing they should
// not: the game plays on, applies what was well-formed, and reads the messages that follow.
TEST(Fault, WhatThePeerSendsCannotBreakTheGame) {
    const auto move = [](std::int32_t top) { return MakeMoveMessage("Eve", top, 100, 150, false); };
    std::string tenThousand;
    for (int i = 0; i < 9'999; ++i) tenThousand += move(i % 150);
    tenThousand += move(42);
    const std::vector<Delivery> deliveries = {
        {"one byte per write", move(42), true, 42},
        {"10,000 messages in one write", tenThousand, false, 42},
        {"a name of 1 MB", "SETUP_#_" + std::string(1'000'000, 'n') + move(42), false, 42},
        {"a paddle beyond the 32-bit range", "MOVE_#_Eve_#_99999999999_#_100_#_150_#_False", false,
         80},
        {"a paddle below the 32-bit range", "MOVE_#_Eve_#_-99999999999_#_100_#_150_#_False", false,
         80},
        {"a paddle that is NaN", "MOVE_#_Eve_#_NaN_#_100_#_150_#_False", false, 80},
        {"empty fields", "MOVE_#_Eve_#__#__#__#_", false, 80},
    };
    // The server ignores a STATE, which here only finishes the SETUP before it: once the
    // caption names Zed, everything before it has been read.
    const std::string marker = "SETUP_#_ZedSTATE_#_YOUWON";
    for (const Delivery& delivery : deliveries) {
        SCOPED_TRACE(delivery.what);
        ServerWithPeer side;
        ASSERT_TRUE(side.Start());
        LinkedGame& server = *side.server;
        const std::string bytes = delivery.bytes + marker;
        if (delivery.bytewise) {
            for (const char c : bytes) {
                ASSERT_TRUE(side.peer->Send(std::string(1, c)));
                QTest::qWait(1);
            }
        } else {
            ASSERT_TRUE(side.peer->Send(bytes));
        }
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return server.captions.back() == "Ann VS Zed"; }, WaitMs));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return server.ShownPaddleTop(ClientPaddle) == delivery.paddle; }, WaitMs))
            << "the client's paddle shows at " << server.ShownPaddleTop(ClientPaddle).value_or(-1);
        EXPECT_TRUE(server.messageBoxes.empty());
        for (const std::string& caption : server.captions) EXPECT_LT(caption.size(), 65'536u);
    }
}

// While a game runs, a second and a third client are refused and the game goes on.
TEST(Fault, FurtherClientsAreRefused) {
    ServerWithPeer side;
    ASSERT_TRUE(side.Start());
    for (const char* which : {"second", "third"}) {
        SCOPED_TRACE(which);
        RawPeer another(side.server->Port());
        EXPECT_FALSE(another.IsConnected());
    }
    const int movesBefore = side.server->movesSent;
    EXPECT_TRUE(QTest::qWaitFor([&] { return side.server->movesSent > movesBefore; }, WaitMs))
        << "the game plays on";
    EXPECT_TRUE(side.server->messageBoxes.empty());
}

// Two games that play on are never taken for silent, however short the silence that counts as a
// lost link: everything that arrives shows that the other side is there.
TEST(Fault, PlayersWhoTalkAreNeverTakenForSilent) {
    // Longer than the point pause, in which neither side sends.
    const SessionTimeouts shortSilence{.peerSilenceMs = 800};
    const std::unique_ptr<LinkedGame> listening = StartListeningServer("Ann", shortSilence);
    ASSERT_NE(listening, nullptr);
    LinkedGame& server = *listening;
    LinkedGame client(false, "Bob", "127.0.0.1", server.Port(), shortSilence);
    client.Start();
    // Some seconds of play, several times the silence.
    constexpr int Moves = 250;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return (server.movesSent >= Moves && client.movesSent >= Moves) ||
                   !server.messageBoxes.empty() || !client.messageBoxes.empty();
        },
        15'000));
    EXPECT_TRUE(server.messageBoxes.empty());
    EXPECT_TRUE(client.messageBoxes.empty());
}

// A server game, with a short silence before it gives the link up, and the other copy as a
// program of its own as its client; Start succeeds once the two play. The silence is long enough
// that a copy slowed down by a loaded machine is not taken for a stopped one.
struct ServerWithCopy {
    static constexpr Millis SilenceMs = 2'000;

    bool Start() {
        server = StartListeningServer("Ann", {.peerSilenceMs = SilenceMs});
        if (!server) return false;
        copy.start(QStringLiteral(CLIENT_COPY_PATH), {QString::number(server->Port())});
        // The copy's silence is timed from its first MOVE on: a copy that a loaded machine keeps
        // from its first tick for a while is silent from the start.
        std::string said;
        if (!copy.waitForStarted(WaitMs) ||
            !QTest::qWaitFor(
                [&] {
                    said += copy.readAllStandardOutput().toStdString();
                    return server->HasPlayed() && server->captions.back() == "Ann VS Eve" &&
                           said.find("moving\n") != std::string::npos;
                },
                WaitMs)) {
            return false;
        }
        // A pid of 0 would signal this test's own process group.
        pid = static_cast<pid_t>(copy.processId());
        return pid > 0;
    }

    std::unique_ptr<LinkedGame> server;
    QProcess copy;
    pid_t pid = 0;
};

// The other copy as a program of its own is killed, which its system answers for it at once, or
// stopped, which leaves the link open and silent: the server tells its player that the link was
// lost either way, the stopped one once the silence has lasted its time-out.
TEST(Fault, OtherCopyThatIsKilledOrStopped) {
    constexpr Millis SilenceMs = ServerWithCopy::SilenceMs;
    for (const int signal : {SIGKILL, SIGSTOP}) {
        SCOPED_TRACE(signal == SIGKILL ? "kill -9" : "SIGSTOP");
        ServerWithCopy side;
        ASSERT_TRUE(side.Start()) << "the other copy said: "
                                  << side.copy.readAllStandardError().toStdString();
        LinkedGame& server = *side.server;
        QProcess& copy = side.copy;
        const pid_t pid = side.pid;
        QElapsedTimer since;
        since.start();
        ::kill(pid, signal);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server.messageBoxes.empty(); },
                                    static_cast<int>(SilenceMs) + WaitMs));
        PrintFigure(signal == SIGKILL ? "other copy killed" : "other copy stopped", since);
        EXPECT_EQ(server.messageBoxes, std::vector<std::string>{LostBox});
        if (signal == SIGSTOP) {
            EXPECT_GE(since.elapsed(), SilenceMs - 100) << "only silence tells a stopped copy";
        }
        ::kill(pid, SIGKILL);
        copy.waitForFinished(WaitMs);
        server.CloseMessageBox();
        EXPECT_TRUE(server.ended);
    }
}

// A copy that was frozen and resumes is told at once that the server gave the link up: the server
// closes the link as it shows its lost-link box, so the resumed copy meets the closed link at its
// first tick instead of waiting out a silence of its own. Both end with status 0 once their
// players have answered their boxes.
TEST(Fault, CopyThatResumesAfterTheServerGaveUpIsToldAtOnce) {
    constexpr Millis SilenceMs = ServerWithCopy::SilenceMs;
    ServerWithCopy side;
    ASSERT_TRUE(side.Start()) << "the other copy said: "
                              << side.copy.readAllStandardError().toStdString();
    LinkedGame& server = *side.server;
    QProcess& copy = side.copy;
    const pid_t pid = side.pid;

    ::kill(pid, SIGSTOP);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.messageBoxes.empty(); },
                                static_cast<int>(SilenceMs) + WaitMs));
    EXPECT_EQ(server.messageBoxes, std::vector<std::string>{LostBox});

    QElapsedTimer sinceResume;
    sinceResume.start();
    ::kill(pid, SIGCONT);
    std::string said;
    const bool told = QTest::qWaitFor(
        [&] {
            said += copy.readAllStandardOutput().toStdString();
            return said.find("box: " + LostBox) != std::string::npos;
        },
        1'000);
    PrintFigure("server gave up, copy resumed", sinceResume);
    EXPECT_TRUE(told) << "the copy said: " << said;
    EXPECT_TRUE(QTest::qWaitFor([&] { return copy.state() == QProcess::NotRunning; }, WaitMs));
    EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(copy.exitCode(), 0);
    if (copy.state() != QProcess::NotRunning) ::kill(pid, SIGKILL);
    server.CloseMessageBox();
    EXPECT_TRUE(server.ended);
}

}  // namespace
