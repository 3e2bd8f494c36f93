// SPDX-License-Identifier: MIT
// The socket control's bounds, against a scripted peer: reading yields to the event loop after
// a bounded piece, in play what arrives waits for the tick's read, and while the peer does not
// read only the newest MOVE waits to be sent.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <algorithm>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "link/socket_control.h"
#include "link/tcp_socket.h"
#include "protocol/message_reader.h"
#include "protocol/messages.h"
#include "tests/integration/free_port.h"
#include "tests/integration/raw_peer.h"

namespace {

constexpr int WaitMs = 5'000;
const std::string PeerMove = MakeMoveMessage("Eve", 80, 100, 150, false);

// A listening socket control and a scripted peer that it has taken as its client.
class ControlWithPeer : public ::testing::Test {
  protected:
    void Connect(int peerReceiveBuffer = 0) {
        const int port = FreePort();
        control.Listen(static_cast<std::uint16_t>(port));
        QSignalSpy arrived(&control, &SocketControl::clientArrived);
        peer = std::make_unique<RawPeer>(port, peerReceiveBuffer);
        ASSERT_TRUE(peer->IsConnected());
        ASSERT_TRUE(peer->Send("SETUP_#_Eve"));
        ASSERT_TRUE(arrived.wait(WaitMs));
    }

    // The control's own socket, to watch how much waits in it.
    const TcpSocket& Socket() const { return *control.findChild<TcpSocket*>(); }

    SocketControl control;
    std::unique_ptr<RawPeer> peer;
};

// Megabytes of messages that arrive at once are applied a bounded share per turn of the event
// loop, with a turn between the shares; of the MOVEs in a row only the last of what is read
// together is applied, and nothing else is lost.
TEST_F(ControlWithPeer, ReadingYieldsToTheEventLoopAfterEachPiece) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    std::vector<Message> received;
    int statesBeforeNextTurn = -1;
    QObject::connect(&control, &SocketControl::messageReceived, [&](const Message& message) {
        received.push_back(message);
        if (received.size() == 1) {
            QTimer::singleShot(0, [&] {
                statesBeforeNextTurn = static_cast<int>(std::count_if(
                    received.begin(), received.end(),
                    [](const Message& m) { return std::holds_alternative<StateMessage>(m); }));
            });
        }
    });
    // Each group is a row of MOVEs, their paddle counting up, and a point.
    constexpr int groups = 600;
    constexpr int movesPerGroup = 99;
    std::string flood;
    std::string group;
    for (int g = 0; g < groups; ++g) {
        group.clear();
        for (int i = 0; i < movesPerGroup; ++i) {
            group += MakeMoveMessage("Eve", g * movesPerGroup + i, 100, 150, false);
        }
        group += ServerWonPointMessage;
        flood += group;
    }
    ASSERT_TRUE(peer->Send(flood));

    const auto states = [&] {
        return std::count_if(received.begin(), received.end(), [](const Message& m) {
            return std::holds_alternative<StateMessage>(m);
        });
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return states() == groups; }, WaitMs)) << states();
    int lastPaddle = -1;
    for (std::size_t i = 0; i < received.size(); ++i) {
        if (const auto* move = std::get_if<MoveMessage>(&received[i])) {
            EXPECT_GT(move->paddleTop, lastPaddle) << "MOVEs in the order they were sent";
            lastPaddle = move->paddleTop;
        } else {
            ASSERT_TRUE(std::holds_alternative<StateMessage>(received[i]));
            ASSERT_GT(i, 0U);
            const auto* before = std::get_if<MoveMessage>(&received[i - 1]);
            ASSERT_NE(before, nullptr) << "the MOVE before each point is applied";
            EXPECT_EQ((before->paddleTop + 1) % movesPerGroup, 0) << "the last of its row";
        }
    }
    EXPECT_LT(received.size(), static_cast<std::size_t>(groups * 3))
        << "the MOVEs that the next one replaces are left out";
    const int groupsPerTurn =
        static_cast<int>(SocketControl::ReadPerTurnBytes) / static_cast<int>(group.size()) + 1;
    EXPECT_GT(statesBeforeNextTurn, -1);
    EXPECT_LE(statesBeforeNextTurn, groupsPerTurn);
}

// The paddles of the MOVEs that arrived, in order, up to the first message of another kind, and
// the messages' kinds from there on.
struct Arrival {
    std::vector<int> movesBefore;
    std::vector<std::size_t> kindsAfter;
};

Arrival ArrivalOf(const std::string& stream) {
    MessageReader reader;
    Arrival arrival;
    bool other = false;
    for (const Message& message : ReadMessages(reader, stream)) {
        other = other || !std::holds_alternative<MoveMessage>(message);
        if (other) {
            arrival.kindsAfter.push_back(message.index());
        } else {
            arrival.movesBefore.push_back(std::get<MoveMessage>(message).paddleTop);
        }
    }
    return arrival;
}

// While the peer reads nothing, only the newest MOVE waits on our side once the system holds
// something it has not sent: the older ones give way to it, and it goes as soon as the system
// has sent the rest, before a STATE that came after it and on its own alike.
TEST_F(ControlWithPeer, OnlyTheNewestMoveWaitsWhileTheSystemHoldsUnsentBytes) {
    struct Case {
        const char* what;
        bool stateAfter;
    };
    const Case cases[] = {
        {"nothing more is sent", false},
        {"a STATE and one more MOVE follow", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        control.Close();
        ASSERT_NO_FATAL_FAILURE(Connect(4096));
        const auto move = [](int paddle) {
            return QByteArray::fromStdString(MakeMoveMessage("Ann", paddle, 100, 150, true));
        };
        // The peer's small window fills first; then the system holds what it cannot send, and
        // the next MOVE waits in the socket's own slot.
        constexpr int mostOffers = 2'000'000;
        int held = 0;
        while (held < mostOffers && Socket().BytesToSend() == 0) control.SendLatest(move(++held));
        ASSERT_GT(Socket().BytesToSend(), 0) << "the system took all of " << held << " MOVEs";
        constexpr int offersWhileHeld = 10'000;
        const int newest = held + offersWhileHeld;
        for (int paddle = held + 1; paddle <= newest; ++paddle) {
            control.SendLatest(move(paddle));
            ASSERT_LE(Socket().BytesToSend(), move(paddle).size()) << "after MOVE " << paddle;
        }
        const std::string state(ServerWonPointMessage);
        if (c.stateAfter) {
            control.SendData(QByteArrayView(state.data(), static_cast<qsizetype>(state.size())));
            control.SendLatest(move(newest + 1));
        }

        const auto kindOf = [](const std::string& text) {
            MessageReader reader;
            return ReadMessages(reader, text).front().index();
        };
        const std::vector<std::size_t> wantedAfter =
            c.stateAfter ? std::vector<std::size_t>{kindOf(state), kindOf(move(1).toStdString())}
                         : std::vector<std::size_t>{};
        Arrival arrival;
        const bool arrived = QTest::qWaitFor(
            [&] {
                peer->Receive();
                arrival = ArrivalOf(peer->received);
                return !arrival.movesBefore.empty() && arrival.movesBefore.back() == newest &&
                       arrival.kindsAfter.size() >= wantedAfter.size();
            },
            WaitMs);
        ASSERT_TRUE(arrived) << "the peer read " << peer->received.size() << " bytes, the last "
                             << "MOVE before anything else "
                             << (arrival.movesBefore.empty() ? -1 : arrival.movesBefore.back());
        const std::vector<int>& moves = arrival.movesBefore;
        ASSERT_TRUE(std::is_sorted(moves.begin(), moves.end()));
        ASSERT_GE(moves.size(), 2U);
        EXPECT_LE(moves[moves.size() - 2], held) << "a MOVE that a newer one replaced arrived";
        EXPECT_EQ(arrival.kindsAfter, wantedAfter);
        EXPECT_TRUE(control.IsConnected());
    }
}

// What the peer does while the link reads at the ticks of play, and when it is reported: not on
// arrival, but at the next tick's read, or as it comes once play has ended.
struct InPlayCase {
    const char* what;
    bool peerCloses;  // else the peer sends a MOVE
    bool playEnds;    // else the tick reads
};

// Checks that in play the link reads only when the tick asks, a close of the other side
// included, and that once play ends what waited is read as it comes.
TEST_F(ControlWithPeer, InPlayWhatArrivesWaitsForTheTick) {
    const InPlayCase cases[] = {
        {"a MOVE, then the tick", false, false},
        {"a close, then the tick", true, false},
        {"a MOVE, then play ends", false, true},
    };
    for (const InPlayCase& c : cases) {
        SCOPED_TRACE(c.what);
        control.Close();
        ASSERT_NO_FATAL_FAILURE(Connect());
        QSignalSpy received(&control, &SocketControl::messageReceived);
        QSignalSpy lost(&control, &SocketControl::linkLost);
        control.ReadAtTicks(true);
        // The peer ends its sending side rather than closing, so that it can ask its system
        // whether the end has arrived: the link reads an end of the stream the same either way.
        if (c.peerCloses) {
            peer->StopSending();
        } else {
            ASSERT_TRUE(peer->Send(PeerMove));
        }
        // Once the game's system has acknowledged it, what the peer sent waits in the link's
        // socket, and the next turns of the event loop would report it to a link that watched.
        ASSERT_TRUE(QTest::qWaitFor([&] { return peer->AllAcknowledged(); }, WaitMs));
        for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
        EXPECT_EQ(received.count(), 0) << "reported before the tick";
        EXPECT_EQ(lost.count(), 0) << "reported before the tick";
        if (c.playEnds) {
            control.ReadAtTicks(false);
            EXPECT_TRUE(QTest::qWaitFor([&] { return received.count() == 1; }, WaitMs));
        } else {
            control.ReadArrived();
            EXPECT_EQ(received.count(), c.peerCloses ? 0 : 1);
            EXPECT_EQ(lost.count(), c.peerCloses ? 1 : 0);
        }
    }
}

}  // namespace
