// SPDX-License-Identifier: MIT
// Tests of the ball's motion: its steps, its bounces off the field's edges and the paddles, the
// points given when a paddle misses, and the client's copy of the server's ball.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/game_record.h"
#include "core/playfield.h"
#include "play/ball.h"
#include "tests/unit/record_printers.h"

namespace {

constexpr bool OnServer = true;
constexpr bool OnClient = false;

// A paddle top far below the field, so that the paddle covers no ball.
constexpr float AwayTop = 1000;

// A fresh game on the server: the ball at the serve position heading down toward the client's
// paddle at speed 2, both paddles at their starting tops.
class ServerBall : public ::testing::Test {
  protected:
    ServerBall() {
        record.DirX = DirectionX::TowardClient;
        record.DirY = DirectionY::Down;
        record.BallSpeed = 2;
    }

    // Makes a paddle cover the whole height of the field, so it returns every ball.
    void CoverWholeField(int paddleIndex) {
        field.paddle[paddleIndex].Top = -1000;
        field.paddle[paddleIndex].Height = 3000;
    }

    void Move() { MoveBall(record, field, OnServer); }

    GameRecord record;
    Playfield field;
};

// Checks that the ball from the serve position stops at 286, one pixel short of the client's
// paddle, and that the miss there is the server's point with the ball left where it was.
TEST_F(ServerBall, ReachesClientPaddleAt286AfterStepFrom284) {
    field.paddle[ClientPaddle].Top = AwayTop;
    float previousLeft = field.ball.Left;
    int steps = 0;
    while (record.GameEvent == GameEventCode::EventNone && steps < 1000) {
        previousLeft = field.ball.Left;
        Move();
        ++steps;
    }
    ASSERT_EQ(record.GameEvent, GameEventCode::EventServerPoint);
    // 67 steps of 2 take the ball from 150 to 284, the 68th to 286, the 69th finds the paddle.
    EXPECT_EQ(steps, 69);
    EXPECT_EQ(previousLeft, 286);
    EXPECT_EQ(field.ball.Left, 286);
    EXPECT_EQ(field.ball.Left + field.ball.Width, ClientPaddleLeft - 1);
}

// Checks that a ball returned at 286 comes back in steps of 2 and finds the server's paddle at
// left 10, one pixel short of its inner edge, where the miss is the client's point.
TEST_F(ServerBall, ReturnedBallReachesServerPaddleAt10) {
    CoverWholeField(ClientPaddle);
    field.paddle[ServerPaddle].Top = AwayTop;
    float maxLeft = field.ball.Left;
    float lastMovedLeft = field.ball.Left;
    int steps = 0;
    while (record.GameEvent == GameEventCode::EventNone && steps < 1000) {
        const float before = field.ball.Left;
        Move();
        if (field.ball.Left != before) lastMovedLeft = field.ball.Left;
        maxLeft = std::max(maxLeft, field.ball.Left);
        ++steps;
    }
    ASSERT_EQ(record.GameEvent, GameEventCode::EventClientPoint);
    EXPECT_EQ(maxLeft, 286);
    EXPECT_EQ(lastMovedLeft, 10);
    EXPECT_EQ(field.ball.Left, 10);
    EXPECT_EQ(record.DirX, DirectionX::TowardServer);
    // From 150 up to 286 is 68 steps; the return tick steps to 284, then 137 more steps to 10.
    EXPECT_EQ(steps, 68 + 1 + 137 + 1);
    EXPECT_EQ(field.ball.Left - 1, ServerPaddleLeft + PaddleWidth);
}

// Checks that at speed 2 from top 100 the ball's top runs between 0 and 198 and no further.
TEST_F(ServerBall, TopRunsBetween0And198AtSpeed2) {
    CoverWholeField(ClientPaddle);
    CoverWholeField(ServerPaddle);
    float minTop = field.ball.Top;
    float maxTop = field.ball.Top;
    for (int tick = 0; tick < 1000; ++tick) {
        Move();
        minTop = std::min(minTop, field.ball.Top);
        maxTop = std::max(maxTop, field.ball.Top);
    }
    EXPECT_EQ(record.GameEvent, GameEventCode::EventNone);
    EXPECT_EQ(minTop, 0);
    EXPECT_EQ(maxTop, 198);
    EXPECT_EQ(maxTop + field.ball.Height, 211);
}

struct ReachCase {
    DirectionX dirX;
    std::int32_t speed;
    float ballLeft;
    bool reachesPaddle;
};

// Checks that the paddle test fires once the next step would bring the ball's edge level with the
// paddle's inner edge or past it, and that until then the ball steps on; neither paddle covers it.
TEST(MoveBall, PaddleTestFiresWhenNextStepReachesInnerEdge) {
    const ReachCase cases[] = {
        {DirectionX::TowardClient, 2, 284, false},  // 284 + 13 + 2 = 299
        {DirectionX::TowardClient, 2, 285, true},   // 300 touches the client's paddle at 300
        {DirectionX::TowardClient, 2, 286, true},
        {DirectionX::TowardClient, 5, 281, false},  // 299
        {DirectionX::TowardClient, 5, 282, true},   // 300
        {DirectionX::TowardServer, 2, 12, false},  // 12 - 2 = 10 is past the server's paddle's edge
                                                   // at 9
        {DirectionX::TowardServer, 2, 11, true},   // 9 reaches it
        {DirectionX::TowardServer, 2, 10, true},
        {DirectionX::TowardServer, 5, 15, false},  // 10
        {DirectionX::TowardServer, 5, 14, true},   // 9
    };
    for (const ReachCase& c : cases) {
        GameRecord record;
        record.DirX = c.dirX;
        record.DirY = DirectionY::Down;
        record.BallSpeed = c.speed;
        Playfield field;
        field.paddle[ClientPaddle].Top = AwayTop;
        field.paddle[ServerPaddle].Top = AwayTop;
        field.ball.Left = c.ballLeft;

        MoveBall(record, field, OnServer);

        SCOPED_TRACE(::testing::Message()
                     << "dirX " << c.dirX << " speed " << c.speed << " left " << c.ballLeft);
        if (c.reachesPaddle) {
            EXPECT_EQ(record.GameEvent, c.dirX == DirectionX::TowardClient
                                            ? GameEventCode::EventServerPoint
                                            : GameEventCode::EventClientPoint);
            EXPECT_EQ(field.ball.Left, c.ballLeft);
            EXPECT_EQ(field.ball.Top, BallStartTop);
        } else {
            EXPECT_EQ(record.GameEvent, GameEventCode::EventNone);
            EXPECT_EQ(field.ball.Left, c.dirX == DirectionX::TowardClient ? c.ballLeft + c.speed
                                                                          : c.ballLeft - c.speed);
            EXPECT_EQ(field.ball.Top, BallStartTop + c.speed);
        }
    }
}

struct WindowCase {
    int paddleIndex;
    float paddleTop;
    float ballTop;
    bool returned;
};

// Checks that a paddle returns a ball whose top lies from the paddle's top - 6 to its top + 50,
// that the return and the next step happen in one call, and that a miss gives the paddle's
// owner's opponent the point and leaves the ball where it is.
TEST(MoveBall, ReturnWindowSpansTopMinusSixToTopPlusFifty) {
    const WindowCase cases[] = {
        {ClientPaddle, 64, 57, false},   {ClientPaddle, 64, 58, true},
        {ClientPaddle, 64, 86, true},    {ClientPaddle, 64, 114, true},
        {ClientPaddle, 64, 115, false},  {ClientPaddle, 100, 93, false},
        {ClientPaddle, 100, 94, true},   {ClientPaddle, 100, 150, true},
        {ClientPaddle, 100, 151, false}, {ServerPaddle, 64, 57, false},
        {ServerPaddle, 64, 58, true},    {ServerPaddle, 64, 86, true},
        {ServerPaddle, 64, 114, true},   {ServerPaddle, 64, 115, false},
        {ServerPaddle, 100, 93, false},  {ServerPaddle, 100, 94, true},
        {ServerPaddle, 100, 150, true},  {ServerPaddle, 100, 151, false},
    };
    for (const WindowCase& c : cases) {
        const bool towardClient = c.paddleIndex == ClientPaddle;
        GameRecord record;
        record.DirX = towardClient ? DirectionX::TowardClient : DirectionX::TowardServer;
        record.DirY = DirectionY::Down;
        record.BallSpeed = 2;
        Playfield field;
        field.paddle[c.paddleIndex].Top = c.paddleTop;
        // One step short of each paddle, as the ball stops at speed 2.
        const float ballLeft = towardClient ? 286 : 10;
        field.ball.Left = ballLeft;
        field.ball.Top = c.ballTop;

        MoveBall(record, field, OnServer);

        SCOPED_TRACE(::testing::Message() << "paddle " << c.paddleIndex << " top " << c.paddleTop
                                          << " ball top " << c.ballTop);
        if (c.returned) {
            EXPECT_EQ(record.GameEvent, GameEventCode::EventNone);
            EXPECT_EQ(record.DirX,
                      towardClient ? DirectionX::TowardServer : DirectionX::TowardClient);
            EXPECT_EQ(field.ball.Left, towardClient ? ballLeft - 2 : ballLeft + 2);
            EXPECT_EQ(field.ball.Top, c.ballTop + 2);
        } else {
            EXPECT_EQ(record.GameEvent, towardClient ? GameEventCode::EventServerPoint
                                                     : GameEventCode::EventClientPoint);
            EXPECT_EQ(record.DirX,
                      towardClient ? DirectionX::TowardClient : DirectionX::TowardServer);
            EXPECT_EQ(field.ball.Left, ballLeft);
            EXPECT_EQ(field.ball.Top, c.ballTop);
        }
        EXPECT_EQ(record.DirY, DirectionY::Down);
    }
}

struct ReturnStepCase {
    std::int32_t speed;
    DirectionX dirX;
    DirectionY dirY;
    float ballLeft;
    float ballTop;
    float paddleTop;
    float expectedLeft;
    float expectedTop;
    DirectionY expectedDirY;
};

// Checks that in the tick of a return the ball moves a full step away from the paddle and a full
// step vertically, turning off the top or bottom in that same step when it is due.
TEST(MoveBall, ReturnAndStepHappenInOneTick) {
    const ReturnStepCase cases[] = {
        {2, DirectionX::TowardClient, DirectionY::Down, 286, 80, 64, 284, 82, DirectionY::Down},
        {2, DirectionX::TowardClient, DirectionY::Up, 286, 80, 64, 284, 78, DirectionY::Up},
        {5, DirectionX::TowardClient, DirectionY::Down, 283, 80, 64, 278, 85, DirectionY::Down},
        {5, DirectionX::TowardServer, DirectionY::Up, 13, 80, 64, 18, 75, DirectionY::Up},
        {2, DirectionX::TowardClient, DirectionY::Down, 286, 198, 156, 284, 196, DirectionY::Up},
        {2, DirectionX::TowardServer, DirectionY::Up, 10, 1, 0, 12, 3, DirectionY::Down},
    };
    for (const ReturnStepCase& c : cases) {
        GameRecord record;
        record.DirX = c.dirX;
        record.DirY = c.dirY;
        record.BallSpeed = c.speed;
        Playfield field;
        const int paddleIndex = c.dirX == DirectionX::TowardClient ? ClientPaddle : ServerPaddle;
        field.paddle[paddleIndex].Top = c.paddleTop;
        field.ball.Left = c.ballLeft;
        field.ball.Top = c.ballTop;

        MoveBall(record, field, OnServer);

        SCOPED_TRACE(::testing::Message()
                     << "speed " << c.speed << " left " << c.ballLeft << " top " << c.ballTop);
        EXPECT_EQ(record.GameEvent, GameEventCode::EventNone);
        EXPECT_EQ(record.DirX, c.dirX == DirectionX::TowardClient ? DirectionX::TowardServer
                                                                  : DirectionX::TowardClient);
        EXPECT_EQ(field.ball.Left, c.expectedLeft);
        EXPECT_EQ(field.ball.Top, c.expectedTop);
        EXPECT_EQ(record.DirY, c.expectedDirY);
    }
}

struct EdgeCase {
    std::int32_t speed;
    DirectionY dirY;
    float ballTop;
    float expectedTop;
    DirectionY expectedDirY;
};

// Checks the turns off the bottom (touching it counts) and the top (reaching 0 exactly does
// not turn), each made in the very step that is due, in mid-field away from both paddles.
TEST(MoveBall, TurnsOffBottomWhenTouchingAndOffTopOnlyBelowZero) {
    const EdgeCase cases[] = {
        {2, DirectionY::Down, 196, 198, DirectionY::Down},  // 196 + 13 + 2 = 211 stays short of 213
        {2, DirectionY::Down, 197, 199, DirectionY::Down},  // 212 is still short
        {2, DirectionY::Down, 198, 196, DirectionY::Up},    // 213 touches the bottom
        {2, DirectionY::Down, 199, 197, DirectionY::Up},
        {5, DirectionY::Down, 194, 199, DirectionY::Down},  // 212
        {5, DirectionY::Down, 195, 190, DirectionY::Up},    // 213
        {2, DirectionY::Up, 4, 2, DirectionY::Up},
        {2, DirectionY::Up, 2, 0, DirectionY::Up},  // reaching 0 exactly goes on upward
        {2, DirectionY::Up, 1, 3, DirectionY::Down},
        {2, DirectionY::Up, 0, 2, DirectionY::Down},
        {5, DirectionY::Up, 5, 0, DirectionY::Up},
        {5, DirectionY::Up, 4, 9, DirectionY::Down},
    };
    for (const EdgeCase& c : cases) {
        GameRecord record;
        record.DirX = DirectionX::TowardClient;
        record.DirY = c.dirY;
        record.BallSpeed = c.speed;
        Playfield field;
        field.ball.Top = c.ballTop;

        MoveBall(record, field, OnServer);

        SCOPED_TRACE(::testing::Message()
                     << "speed " << c.speed << " dirY " << c.dirY << " top " << c.ballTop);
        EXPECT_EQ(record.GameEvent, GameEventCode::EventNone);
        EXPECT_EQ(record.DirX, DirectionX::TowardClient);
        EXPECT_EQ(field.ball.Left, BallStartLeft + c.speed);
        EXPECT_EQ(field.ball.Top, c.expectedTop);
        EXPECT_EQ(record.DirY, c.expectedDirY);
    }
}

// Checks that the bottom is the field's height as the window reports it.
TEST(MoveBall, BottomIsTheFieldsScaleHeight) {
    GameRecord record;
    record.DirX = DirectionX::TowardClient;
    record.DirY = DirectionY::Down;
    record.BallSpeed = 2;
    Playfield field;
    field.ScaleHeight = 150;
    field.ball.Top = 135;  // 135 + 13 + 2 = 150

    MoveBall(record, field, OnServer);

    EXPECT_EQ(record.DirY, DirectionY::Up);
    EXPECT_EQ(field.ball.Top, 133);
}

// Checks that the upward test subtracts the speed in double precision: at 2^24 a single-precision
// sum would lose the one pixel that makes the result negative.
TEST(MoveBall, UpwardTurnIsTestedInDoublePrecision) {
    GameRecord record;
    record.DirX = DirectionX::TowardServer;
    record.DirY = DirectionY::Up;
    record.BallSpeed = 16777217;  // 2^24 + 1, which single precision rounds to 2^24
    Playfield field;
    field.ball.Left = 1e8f;  // far enough from the server's paddle to step
    field.ball.Top = 16777216;

    MoveBall(record, field, OnServer);

    EXPECT_EQ(record.GameEvent, GameEventCode::EventNone);
    EXPECT_EQ(record.DirY, DirectionY::Down);
}

struct FirstTickCase {
    std::int32_t speed;
    DirectionX dirX;
    float clientPaddleTop;
    float serverPaddleTop;
    GameEventCode expectedEvent;
    DirectionX expectedDirX;
};

// Checks the first tick after a serve at speeds that reach both paddles: the paddle the ball
// travels toward is tested at once, a covering paddle hands the test to the other one at once,
// and the first paddle that does not cover the centre (106.5) loses its owner the point, with
// the ball unmoved.
TEST(MoveBall, FastBallFromServeTestsPaddlesAtOnce) {
    constexpr std::int32_t maxSpeed = std::numeric_limits<std::int32_t>::max();
    // Top 64 covers 64..121 and so the centre 106.5; top 0 covers 0..57 and does not; top 50
    // covers up to 107, just over the centre.
    const FirstTickCase cases[] = {
        {157, DirectionX::TowardClient, 0, 64, GameEventCode::EventServerPoint,
         DirectionX::TowardClient},
        {157, DirectionX::TowardClient, 64, 0, GameEventCode::EventClientPoint,
         DirectionX::TowardServer},
        {157, DirectionX::TowardClient, 50, 0, GameEventCode::EventClientPoint,
         DirectionX::TowardServer},
        {157, DirectionX::TowardServer, 64, 0, GameEventCode::EventClientPoint,
         DirectionX::TowardServer},
        {157, DirectionX::TowardServer, 0, 64, GameEventCode::EventServerPoint,
         DirectionX::TowardClient},
        {157, DirectionX::TowardServer, 0, 50, GameEventCode::EventServerPoint,
         DirectionX::TowardClient},
        {maxSpeed, DirectionX::TowardClient, 0, 64, GameEventCode::EventServerPoint,
         DirectionX::TowardClient},
        {maxSpeed, DirectionX::TowardClient, 64, 0, GameEventCode::EventClientPoint,
         DirectionX::TowardServer},
        {maxSpeed, DirectionX::TowardServer, 64, 0, GameEventCode::EventClientPoint,
         DirectionX::TowardServer},
        {maxSpeed, DirectionX::TowardServer, 0, 64, GameEventCode::EventServerPoint,
         DirectionX::TowardClient},
    };
    for (const FirstTickCase& c : cases) {
        GameRecord record;
        record.DirX = c.dirX;
        record.DirY = DirectionY::Down;
        record.BallSpeed = c.speed;
        Playfield field;
        field.paddle[ClientPaddle].Top = c.clientPaddleTop;
        field.paddle[ServerPaddle].Top = c.serverPaddleTop;

        MoveBall(record, field, OnServer);

        SCOPED_TRACE(::testing::Message()
                     << "speed " << c.speed << " dirX " << c.dirX << " client top "
                     << c.clientPaddleTop << " server top " << c.serverPaddleTop);
        EXPECT_EQ(record.GameEvent, c.expectedEvent);
        EXPECT_EQ(record.DirX, c.expectedDirX);
        EXPECT_EQ(record.DirY, DirectionY::Down);
        EXPECT_EQ(field.ball.Left, BallStartLeft);
        EXPECT_EQ(field.ball.Top, BallStartTop);
    }
}

// Checks that a ball within one step of both paddles, with both covering it, ends the tick
// standing still with no point and DirX as it was, however many ticks it stays there.
TEST(MoveBall, BallBetweenTwoCoveringPaddlesStandsStill) {
    const std::int32_t speeds[] = {157, 1000, std::numeric_limits<std::int32_t>::max()};
    const DirectionX directions[] = {DirectionX::TowardClient, DirectionX::TowardServer};
    for (std::int32_t speed : speeds) {
        for (DirectionX dirX : directions) {
            GameRecord record;
            record.DirX = dirX;
            record.DirY = DirectionY::Up;
            record.BallSpeed = speed;
            Playfield field;  // both paddles at top 64 cover the centre 106.5

            for (int tick = 0; tick < 3; ++tick) MoveBall(record, field, OnServer);

            SCOPED_TRACE(::testing::Message() << "speed " << speed << " dirX " << dirX);
            EXPECT_EQ(record.GameEvent, GameEventCode::EventNone);
            EXPECT_EQ(record.DirX, dirX);
            EXPECT_EQ(record.DirY, DirectionY::Up);
            EXPECT_EQ(field.ball.Left, BallStartLeft);
            EXPECT_EQ(field.ball.Top, BallStartTop);
        }
    }
}

struct RemoteCase {
    std::int32_t remoteLeft;
    std::int32_t remoteTop;
};

// Checks that the client puts its ball where the server's last MOVE put it, the corner (0, 0)
// included, and decides nothing about paddles or points.
TEST(MoveBall, ClientCopiesServersBallPosition) {
    const RemoteCase cases[] = {{0, 0}, {152, 102}, {286, 198}, {10, 0}, {0, 198}};
    for (const RemoteCase& c : cases) {
        GameRecord record;
        record.DirX = DirectionX::TowardClient;
        record.DirY = DirectionY::Down;
        record.BallSpeed = 2;
        record.RemoteBallLeft = c.remoteLeft;
        record.RemoteBallTop = c.remoteTop;
        Playfield field;
        // A ball at the client's paddle that it does not cover would be a point on the server.
        field.ball.Left = 286;
        field.ball.Top = 0;
        field.paddle[ClientPaddle].Top = AwayTop;

        MoveBall(record, field, OnClient);

        SCOPED_TRACE(::testing::Message() << "remote " << c.remoteLeft << ", " << c.remoteTop);
        EXPECT_EQ(field.ball.Left, static_cast<float>(c.remoteLeft));
        EXPECT_EQ(field.ball.Top, static_cast<float>(c.remoteTop));
        EXPECT_EQ(record.GameEvent, GameEventCode::EventNone);
        EXPECT_EQ(record.DirX, DirectionX::TowardClient);
        EXPECT_EQ(record.DirY, DirectionY::Down);
    }
}

struct ClampCase {
    std::int32_t remoteLeft, remoteTop;
    float expectedLeft, expectedTop;
};

// Checks that the client keeps a ball position from the server within reach of the drawing, so
// that no value the server sends can overflow it; positions within the limit are kept as sent.
TEST(MoveBall, ClientKeepsServersBallWithinTheDrawableLimit) {
    constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t least = std::numeric_limits<std::int32_t>::min();
    const ClampCase cases[] = {
        {most, least, 10'000, -10'000},     {2'147'483'584, -2'147'483'584, 10'000, -10'000},
        {10'001, -10'001, 10'000, -10'000}, {10'000, -10'000, 10'000, -10'000},
        {-9'999, 9'999, -9'999, 9'999},
    };
    for (const ClampCase& c : cases) {
        GameRecord record;
        record.RemoteBallLeft = c.remoteLeft;
        record.RemoteBallTop = c.remoteTop;
        Playfield field;

        MoveBall(record, field, OnClient);

        SCOPED_TRACE(::testing::Message() << "remote " << c.remoteLeft << ", " << c.remoteTop);
        EXPECT_EQ(field.ball.Left, c.expectedLeft);
        EXPECT_EQ(field.ball.Top, c.expectedTop);
    }
}

}  // namespace
