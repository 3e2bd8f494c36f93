// SPDX-License-Identifier: MIT
// A minute of the server's game against a client whose paddle never moves, played on the pure
// code with time handed in: the ball's path, the points, the pauses, the re-serves and the speed
// steps as the rules of the game have them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/whole_number.h"
#include "game/game_loop.h"
#include "protocol/messages.h"
#include "tests/support/recording_ports.h"

namespace {

constexpr Millis StartTime = 50'000;
constexpr Millis GameLength = 60'000;
constexpr std::int32_t ClientPaddleTop = 64;
constexpr std::int32_t ServerPaddleTop = 0;  // the server's mouse never moves

struct Move {
    Millis at;
    std::int32_t ballTop;
    std::int32_t ballLeft;
    std::int32_t speedWhenSent;  // the speed of this tick's step, which the next MOVE shows
};

struct Point {
    Millis at;
    std::string message;
};

struct SpeedStep {
    Millis at;
    std::int32_t speed;
};

struct MinuteOfPlay {
    std::vector<Move> moves;
    std::vector<Point> points;
    std::vector<SpeedStep> speedSteps;
    GameRecord record;
    Playfield field;
};

// Plays the minute, running each pass at the time the previous pass named.
MinuteOfPlay PlayOneMinute() {
    GameSettings settings;
    settings.IsServer = true;
    settings.PlayerName = "Ann";
    RecordingPorts ports;
    Game game{settings, ports.Ports()};
    RunGame(game);
    OnConnectionOnTrial(game);
    OnClientArrived(game, StartTime);
    game.record.TheirPaddleTop = ClientPaddleTop;
    game.record.MyPaddleTop = ServerPaddleTop;

    MinuteOfPlay minute;
    Millis now = StartTime;
    while (now < StartTime + GameLength) {
        const std::int32_t speedBefore = game.record.BallSpeed;
        const std::size_t sentBefore = ports.sent.size();
        ports.now = now;
        // The client is there and keeps sending.
        OnDataArrived(game, now);
        const std::optional<Millis> next = RunPass(game, now);
        for (std::size_t i = sentBefore; i < ports.sent.size(); ++i) {
            const std::string& text = ports.sent[i];
            if (text.rfind("MOVE_#_", 0) == 0) {
                const std::vector<std::string> fields = [&] {
                    std::vector<std::string> out;
                    std::size_t from = 0;
                    for (std::size_t at; (at = text.find("_#_", from)) != std::string::npos;
                         from = at + 3) {
                        out.push_back(text.substr(from, at - from));
                    }
                    out.push_back(text.substr(from));
                    return out;
                }();
                minute.moves.push_back(
                    {now, std::stoi(fields.at(3)), std::stoi(fields.at(4)), speedBefore});
            } else if (text.rfind("STATE_#_", 0) == 0) {
                minute.points.push_back({now, text});
            }
        }
        if (game.record.BallSpeed != speedBefore) {
            minute.speedSteps.push_back({now, game.record.BallSpeed});
        }
        if (!next) break;
        // A pass that names no later time would hold the minute still for ever.
        if (*next <= now) {
            ADD_FAILURE() << "the pass at " << now << " ms named " << *next << " ms as the next";
            break;
        }
        now = *next;
    }
    minute.record = game.record;
    minute.field = game.field;
    return minute;
}

bool InPauseAfter(const std::vector<Point>& points, Millis time) {
    for (const Point& p : points) {
        if (time >= p.at && time < p.at + PointPauseMs) return true;
    }
    return false;
}

class ServerMinute : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { minute = new MinuteOfPlay(PlayOneMinute()); }
    static void TearDownTestSuite() { delete minute; }
    static MinuteOfPlay* minute;
};

MinuteOfPlay* ServerMinute::minute = nullptr;

// The first ball runs right and down at speed 2, bounces off the bottom, reaches the client's
// paddle at left 286 with its top at 160, below the paddle (64 to 121), and the server wins the
// point on the 70th tick.
TEST_F(ServerMinute, FirstPointGoesToTheServerOnTheSeventiethTick) {
    ASSERT_FALSE(minute->points.empty());
    EXPECT_EQ(minute->points[0].message, "STATE_#_YOULOST");
    EXPECT_EQ(minute->points[0].at, StartTime + 70 * 6);
    const Move& last = minute->moves[68];
    EXPECT_EQ(last.at, StartTime + 69 * 6);
    EXPECT_EQ(last.ballLeft, 286);
    EXPECT_EQ(last.ballTop, 160);
    EXPECT_EQ(minute->moves.front().ballLeft, 150);
    EXPECT_EQ(minute->moves.front().ballTop, 100);
}

// Between two MOVEs of normal play the ball has moved exactly the speed of that tick along each
// axis and stays between the paddles and within the field.
TEST_F(ServerMinute, BallMovesOneSpeedStepPerTickWithinTheField) {
    const auto& moves = minute->moves;
    for (std::size_t i = 1; i < moves.size(); ++i) {
        SCOPED_TRACE("MOVE at " + std::to_string(moves[i].at - StartTime) + " ms");
        const bool pointBetween = [&] {
            for (const Point& p : minute->points) {
                if (p.at > moves[i - 1].at && p.at < moves[i].at) return true;
            }
            return false;
        }();
        if (pointBetween) continue;
        EXPECT_EQ(moves[i].at - moves[i - 1].at, 6);
        const std::int32_t speed = moves[i - 1].speedWhenSent;
        EXPECT_EQ(std::abs(moves[i].ballLeft - moves[i - 1].ballLeft), speed);
        EXPECT_EQ(std::abs(moves[i].ballTop - moves[i - 1].ballTop), speed);
        EXPECT_GT(moves[i].ballLeft, 9);
        EXPECT_LT(moves[i].ballLeft + 13, 300);
        EXPECT_GE(moves[i].ballTop, 0);
        EXPECT_LT(moves[i].ballTop + 13, 213);
    }
}

// Every point is given where the ball was last drawn: at the paddle it travelled toward, one
// step short of its inner edge, with its centre outside that paddle; the paddle that stood in
// the way of the ball's centre would have returned it.
TEST_F(ServerMinute, EveryPointIsAMissAtTheRightPaddle) {
    ASSERT_GE(minute->points.size(), 5u);
    int serverPoints = 0;
    int clientPoints = 0;
    for (const Point& point : minute->points) {
        SCOPED_TRACE(point.message + " at " + std::to_string(point.at - StartTime) + " ms");
        const Move* last = nullptr;
        for (const Move& m : minute->moves) {
            if (m.at < point.at) last = &m;
        }
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(point.at - last->at, 6) << "the point is told on the tick after the miss";
        const double centre = last->ballTop + 6.5;
        const std::int32_t speed = last->speedWhenSent;
        if (point.message == "STATE_#_YOULOST") {
            ++serverPoints;
            EXPECT_GE(last->ballLeft + 13 + speed, 300);
            EXPECT_FALSE(centre > ClientPaddleTop && centre < ClientPaddleTop + 57);
        } else {
            ASSERT_EQ(point.message, "STATE_#_YOUWON");
            ++clientPoints;
            EXPECT_GE(9, last->ballLeft - speed);
            EXPECT_FALSE(centre > ServerPaddleTop && centre < ServerPaddleTop + 57);
        }
    }
    EXPECT_EQ(minute->record.MyScore, serverPoints);
    EXPECT_EQ(minute->record.TheirScore, clientPoints);
    EXPECT_EQ(minute->field.lblServerScore, std::to_string(serverPoints));
    EXPECT_EQ(minute->field.lblConScore, std::to_string(clientPoints));
}

// After each point the game stands still for 500 ms and then serves from 150/100.
TEST_F(ServerMinute, EachPointIsFollowedByAPauseAndAReServe) {
    for (const Point& point : minute->points) {
        SCOPED_TRACE(std::to_string(point.at - StartTime) + " ms");
        const Move* next = nullptr;
        for (const Move& m : minute->moves) {
            if (m.at > point.at) {
                next = &m;
                break;
            }
        }
        if (next == nullptr) continue;  // the minute ended during this pause
        EXPECT_EQ(next->at, point.at + 500 + 6);
        EXPECT_EQ(next->ballLeft, 150);
        EXPECT_EQ(next->ballTop, 100);
    }
}

// The speed steps up every 5001 ms, through the sequence 2, 3, 4, 6, …, except that a step due
// during a pause comes when the pause ends.
TEST_F(ServerMinute, SpeedStepsEveryFiveSecondsOutsideThePauses) {
    const auto& steps = minute->speedSteps;
    ASSERT_GE(steps.size(), 10u);
    std::int32_t speed = InitialBallSpeed;
    Millis previous = StartTime;
    for (const SpeedStep& step : steps) {
        SCOPED_TRACE(std::to_string(step.at - StartTime) + " ms");
        speed = NextBallSpeed(speed);
        EXPECT_EQ(step.speed, speed);
        Millis due = previous + SpeedStepMs + 1;
        for (const Point& p : minute->points) {
            if (due >= p.at && due < p.at + PointPauseMs) due = p.at + PointPauseMs;
        }
        EXPECT_EQ(step.at, due);
        EXPECT_FALSE(InPauseAfter(minute->points, step.at));
        previous = step.at;
    }
}

}  // namespace
