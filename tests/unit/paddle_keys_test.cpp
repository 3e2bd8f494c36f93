// SPDX-License-Identifier: MIT
// Tests of keyboard play in the game loop: a held paddle key moves the own paddle at the steady
// speed whatever the spacing of the reads, within the field, shown at the next tick, and the
// pointer and the keys take turns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "game/game_loop.h"
#include "play/paddles.h"
#include "tests/support/recording_ports.h"

namespace {

constexpr Millis StartTime = 1000;
// The lowest top that the field leaves the paddle.
constexpr std::int32_t LowestTop = static_cast<std::int32_t>(FieldHeight - PaddleHeight);

class PaddleKeys : public ::testing::Test {
  protected:
    GameSettings settings;
    RecordingPorts ports;
    Game game{settings, ports.Ports()};

    void Start(bool isServer) {
        settings.IsServer = isServer;
        settings.PlayerName = "Ann";
        RunGame(game);
        isServer ? OnClientArrived(game, StartTime) : OnConnected(game, StartTime);
    }

    // Holds the key this way from `from`, read at the given gaps, and gives the last read's time.
    Millis Hold(KeyDirection way, Millis from, const std::vector<Millis>& gaps) {
        Millis now = from;
        OnPaddleKeys(game, way, now);
        for (const Millis gap : gaps) {
            now += gap;
            OnPaddleKeys(game, way, now);
        }
        return now;
    }

    std::int32_t Top() const { return game.record.MyPaddleTop; }
};

struct SpacingCase {
    const char* name;
    std::vector<Millis> pattern;  // repeated for the whole hold
};

// Checks that a key held for 400 ms moves the paddle by the steady speed's 100 pixels, give or
// take the first tick's step and a pixel of rounding, whether it is read at every tick, at ticks
// that come unevenly, or at every millisecond, on either side.
TEST_F(PaddleKeys, HeldKeyMovesAtTheSteadySpeedWhateverTheReads) {
    const SpacingCase cases[] = {
        {"every tick", {6}},
        {"uneven ticks", {5, 9, 6, 12, 7}},
        {"every millisecond", {1}},
        {"late ticks", {20, 24}},
    };
    constexpr Millis HeldMs = 400;
    for (const bool isServer : {true, false}) {
        for (const SpacingCase& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << (isServer ? " server" : " client"));
            GameSettings caseSettings;
            RecordingPorts casePorts;
            Game g{caseSettings, casePorts.Ports()};
            caseSettings.IsServer = isServer;
            RunGame(g);
            isServer ? OnClientArrived(g, StartTime) : OnConnected(g, StartTime);
            OnPointerMoved(g, 50);  // top 22, far from both edges
            const std::int32_t before = g.record.MyPaddleTop;
            Millis now = StartTime;
            OnPaddleKeys(g, KeyDirection::Down, now);
            for (std::size_t i = 0; now < StartTime + HeldMs; ++i) {
                now += c.pattern[i % c.pattern.size()];
                OnPaddleKeys(g, KeyDirection::Down, now);
            }
            const double expected =
                PaddleKeySpeed * static_cast<double>(now - StartTime + TickMs + 1);
            EXPECT_NEAR(g.record.MyPaddleTop - before, expected, 1.0);
        }
    }
}

// Checks that the paddle crosses the field within a second, comes to rest at each edge with the
// whole paddle inside, and turns back at once from there rather than after the time it was held
// against the edge.
TEST_F(PaddleKeys, KeysStopAtTheEdgesAndTurnBackAtOnce) {
    Start(false);
    Millis now = Hold(KeyDirection::Up, StartTime, std::vector<Millis>(200, 6));
    EXPECT_EQ(Top(), 0);
    now = Hold(KeyDirection::Down, now + 6, std::vector<Millis>(166, 6));  // one second
    EXPECT_EQ(Top(), LowestTop) << "the paddle did not cross the field within a second";
    now = Hold(KeyDirection::Down, now + 6, std::vector<Millis>(500, 6));
    EXPECT_EQ(Top(), LowestTop) << "the paddle left the field's bottom";
    OnPaddleKeys(game, KeyDirection::Up, now + 6);
    OnPaddleKeys(game, KeyDirection::Up, now + 12);
    EXPECT_LT(Top(), LowestTop);
    EXPECT_GE(Top(), LowestTop - 4);
    Hold(KeyDirection::Up, now + 18, std::vector<Millis>(500, 6));
    EXPECT_EQ(Top(), 0) << "the paddle left the field's top";
}

// Checks that the own paddle's shape and the MOVE that tells the other side of it follow the
// keys only at the tick, as they follow the pointer.
TEST_F(PaddleKeys, KeysShowAtTheNextTick) {
    Start(true);
    const Shape& own = game.field.paddle[OwnPaddleIndex(true)];
    const std::int32_t startTop = Top();
    Millis now = StartTime;
    for (int tick = 0; tick < 40; ++tick) {
        now += 6;
        const float shownBefore = own.Top;
        OnPaddleKeys(game, KeyDirection::Down, now);
        EXPECT_EQ(own.Top, shownBefore) << "the shape moved before the tick";
        ASSERT_TRUE(RunPass(game, now));
        EXPECT_EQ(own.Top, static_cast<float>(Top())) << "the tick did not show the keys' move";
    }
    EXPECT_GE(Top(), startTop + 55);
    OnPaddleKeys(game, KeyDirection::None, now + 1);
    ASSERT_TRUE(RunPass(game, now + 6));
    const std::string told = "MOVE_#_Ann_#_" + std::to_string(Top()) + "_#_";
    EXPECT_EQ(ports.sent.back().rfind(told, 0), 0u) << ports.sent.back();
}

// Checks that a pointer's move places the paddle while a key is held and the keys go on from
// there, that a key let go and pressed again later moves one step and not the time between, and
// that a key held through the pause after a point does not jump the paddle by the pause.
TEST_F(PaddleKeys, PointerKeysAndPausesTakeTurns) {
    Start(false);
    Millis now = Hold(KeyDirection::Down, StartTime, std::vector<Millis>(20, 6));
    OnPointerMoved(game, 150);
    const std::int32_t pointed = PaddleTopForPointer(150, PaddleHeight, FieldHeight);
    EXPECT_EQ(Top(), pointed);
    OnPaddleKeys(game, KeyDirection::Down, now + 6);
    EXPECT_GE(Top(), pointed);
    EXPECT_LE(Top(), pointed + 2) << "the keys went on from their own place, not the pointer's";

    OnPaddleKeys(game, KeyDirection::None, now + 12);
    const std::int32_t letGo = Top();
    OnPaddleKeys(game, KeyDirection::Up, now + 2000);
    EXPECT_LT(Top(), letGo);
    EXPECT_GE(Top(), letGo - 2) << "the time between two presses moved the paddle";

    const std::int32_t beforePause = Top();
    OnPaddleKeys(game, KeyDirection::Up, now + 2000 + PointPauseMs);
    EXPECT_LT(Top(), beforePause);
    EXPECT_GE(Top(), beforePause - static_cast<std::int32_t>(std::ceil(
                                       PaddleKeySpeed * static_cast<float>(LongestKeyStepMs))))
        << "the pause moved the paddle";
}

// Checks that once the game has ended a held key changes nothing.
TEST_F(PaddleKeys, KeysMoveNothingOnceTheGameHasEnded) {
    Start(true);
    game.record.Connected = false;
    ASSERT_EQ(RunPass(game, StartTime + 6), std::nullopt);
    ASSERT_EQ(game.phase, GamePhase::Ended);
    const std::int32_t endedAt = Top();
    Hold(KeyDirection::Down, StartTime + 10, std::vector<Millis>(50, 6));
    EXPECT_EQ(Top(), endedAt);
}

}  // namespace
