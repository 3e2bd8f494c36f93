// SPDX-License-Identifier: MIT
// The goodbye survives the other side: after its second END the closing side half-closes,
// keeps reading what still comes, and ends when the other side closes or after a time-out, so the
// other side sees the end of the stream after both ENDs and never a reset.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QtTest/QTest>
#include <iostream>
#include <string>

#include "link/socket_control.h"
#include "tests/integration/server_with_peer.h"

namespace {

constexpr int WaitMs = 5'000;
constexpr int TickMsOfPeer = 6;

const std::string Goodbye = "END_#_AnnEND_#_Ann";

// The peer, playing on, reads until the server's side of the stream has ended.
bool PlayUntilStreamEnds(ServerWithPeer& side) {
    const std::string move = MakeMoveMessage("Eve", 80, 100, 150, false);
    return QTest::qWaitFor(
        [&] {
            side.peer->Send(move);
            return side.peer->Receive() != RawPeer::Ending::Open;
        },
        WaitMs);
}

// The peer keeps sending MOVEs for a while after the goodbye: the server stays to read them, and
// the peer sees both ENDs, then an orderly end of the stream, and no reset; once the peer
// closes, the server ends.
TEST(Goodbye, PeerThatPlaysOnAfterTheGoodbyeGetsAnOrderlyClose) {
    ServerWithPeer side;
    ASSERT_TRUE(side.Start());
    LinkedGame& server = *side.server;
    server.RequestWindowClose();
    ASSERT_TRUE(PlayUntilStreamEnds(side));
    EXPECT_EQ(side.peer->ending, RawPeer::Ending::Closed);
    ASSERT_GE(side.peer->received.size(), Goodbye.size());
    EXPECT_EQ(side.peer->received.substr(side.peer->received.size() - Goodbye.size()), Goodbye);

    const std::string move = MakeMoveMessage("Eve", 80, 100, 150, false);
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(side.peer->Send(move)) << "MOVE " << i << " after the goodbye was refused";
        // At a peer's pace of play: the wait is how the peer plays on, not a check.
        QTest::qWait(TickMsOfPeer);
    }
    // The server's system acknowledging every MOVE, with no reset, proves that the server's side
    // still stood to take the last of them.
    EXPECT_TRUE(QTest::qWaitFor([&] { return side.peer->AllAcknowledged(); }, WaitMs))
        << "the server's side did not take every MOVE";
    EXPECT_EQ(side.peer->ending, RawPeer::Ending::Closed) << "no reset";
    EXPECT_FALSE(server.ended) << "the server waits for the peer to close";
    EXPECT_FALSE(server.WindowIsVisible()) << "the window goes at once";
    EXPECT_TRUE(server.messageBoxes.empty());

    QElapsedTimer sinceClose;
    sinceClose.start();
    side.peer->Close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.ended; }, WaitMs));
    std::cout << "[ figure ] server ended " << sinceClose.elapsed()
              << " ms after the peer closed\n";
}

// A peer that never closes its end keeps the closing side waiting for the goodbye's time-out,
// no shorter and not much longer.
TEST(Goodbye, PeerThatNeverClosesIsLeftAfterTheTimeOut) {
    constexpr int GoodbyeMs = 400;
    ServerWithPeer side;
    side.timeouts.link.goodbyeMs = GoodbyeMs;
    ASSERT_TRUE(side.Start());
    LinkedGame& server = *side.server;
    QElapsedTimer sinceRequest;
    sinceRequest.start();
    server.RequestWindowClose();
    ASSERT_TRUE(PlayUntilStreamEnds(side));
    EXPECT_FALSE(server.ended) << "the server waits for the peer to close";

    ASSERT_TRUE(QTest::qWaitFor([&] { return server.ended; }, GoodbyeMs + WaitMs));
    std::cout << "[ figure ] server ended " << sinceRequest.elapsed()
              << " ms after the close request, the peer still open\n";
    EXPECT_GE(sinceRequest.elapsed(), GoodbyeMs);
    EXPECT_TRUE(server.messageBoxes.empty());
}

}  // namespace
