// SPDX-License-Identifier: MIT
// The server's ball waiting for the link: it stands still while the client has been silent, or
// has acknowledged nothing of what was sent, for longer than FlowStallMs, no point is decided
// meanwhile, play goes on once both directions flow again, and the 10 s rule still ends a game.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/game_loop.h"
#include "tests/support/recording_ports.h"

namespace {

constexpr Millis StartTime = 1000;
// The client sends a MOVE every tick, and the session looks at the acknowledgements this often.
constexpr Millis ArrivalStepMs = 6;
constexpr Millis CheckStepMs = 100;

// How the link behaves in a stretch of time: whether the client's messages arrive, whether the
// client acknowledges more of what was sent, and whether some of it waits for that.
struct Flow {
    bool heard = true;
    bool acknowledging = true;
    bool awaiting = true;
};
constexpr Flow Flowing{};

// A server in play whose link the test drives a millisecond at a time.
struct Server {
    GameSettings settings;
    RecordingPorts ports;
    Game game{settings, ports.Ports()};
    std::uint64_t acknowledged = 0;

    Server() {
        settings.IsServer = true;
        settings.PlayerName = "Ann";
        RunGame(game);
        OnConnectionOnTrial(game);
        OnClientArrived(game, StartTime);
    }

    // Paddles that cover the whole field keep the ball in play.
    void CoverTheField() {
        for (Shape& paddle : game.field.paddle) paddle.Top = -5'000, paddle.Height = 10'000;
        game.record.MyPaddleTop = game.record.TheirPaddleTop = -5'000;
    }

    // Runs a pass at every millisecond from `from` to `to`, both included, with the link as
    // flow says.
    void Play(Millis from, Millis to, Flow flow) {
        for (Millis now = from; now <= to && game.phase != GamePhase::ShowingMessage; ++now) {
            if (flow.heard && now % ArrivalStepMs == 0) OnDataArrived(game, now);
            if (now % CheckStepMs == 0) {
                if (flow.acknowledging) acknowledged += 40;
                OnSendingChecked(game, now, acknowledged, flow.awaiting);
            }
            ports.now = now;
            RunPass(game, now);
        }
    }

    std::size_t SentFrom(std::size_t first, std::string_view kind) const {
        std::size_t count = 0;
        for (std::size_t i = first; i < ports.sent.size(); ++i) {
            if (ports.sent[i].starts_with(kind)) ++count;
        }
        return count;
    }
};

bool SamePlace(const Shape& a, const Shape& b) { return a.Left == b.Left && a.Top == b.Top; }

// For each way the link can stall, or not, the ball stands where it was once the stall has
// lasted FlowStallMs and a check more, the MOVEs still go, and the ball moves again within a
// tick of both directions flowing again.
TEST(BallWait, WaitsWhileEitherDirectionStallsAndGoesOnWhenBothFlow) {
    struct Case {
        const char* what;
        Flow flow;
        bool waits;
    };
    const std::vector<Case> cases{
        {"both directions flow", Flowing, false},
        {"the client is silent, its acknowledgements come", {.heard = false}, true},
        {"the client is heard, acknowledges nothing of what waits", {.acknowledging = false}, true},
        {"the client is heard, all that was sent is acknowledged",
         {.acknowledging = false, .awaiting = false},
         false},
        {"nothing comes either way", {.heard = false, .acknowledging = false}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Server run;
        run.CoverTheField();
        run.Play(StartTime + 1, StartTime + 500, Flowing);
        const Millis stallStart = StartTime + 501;
        const Millis stallEnd = StartTime + 4'000;
        const Millis waitFrom = stallStart + FlowStallMs + CheckStepMs;
        run.Play(stallStart, waitFrom, c.flow);
        const Shape ballAtWait = run.game.field.ball;
        const std::size_t sentAtWait = run.ports.sent.size();
        run.Play(waitFrom + 1, stallEnd, c.flow);
        EXPECT_EQ(SamePlace(run.game.field.ball, ballAtWait), c.waits);
        // A tick falls every TickMs + 1; the few at the stretch's ends may fall either way.
        const auto ticks = static_cast<std::size_t>((stallEnd - waitFrom) / (TickMs + 1));
        EXPECT_GE(run.SentFrom(sentAtWait, "MOVE_#_"), ticks - 2)
            << "a MOVE every tick, waiting or not";

        const Shape ballAtFlow = run.game.field.ball;
        run.Play(stallEnd + 1, stallEnd + CheckStepMs + ArrivalStepMs + TickMs + 1, Flowing);
        EXPECT_NE(run.game.field.ball.Left, ballAtFlow.Left) << "moves once both flow";
        EXPECT_TRUE(run.ports.messageBoxes.empty());
    }
}

// A ball that is about to pass the client's paddle decides no point while it waits, however
// long that lasts short of the 10 s rule, nor speeds up; once the link flows, the point is told
// at once and the speed steps count on from where they stood.
TEST(BallWait, NoPointIsDecidedWhileTheBallWaits) {
    Server server;
    Game& game = server.game;
    server.CoverTheField();
    server.Play(StartTime + 1, StartTime + 100, Flowing);
    const Millis waiting = StartTime + 100 + FlowStallMs + 2 * CheckStepMs;
    server.Play(StartTime + 101, waiting, {.heard = false});
    // The ball is put two steps before the client's paddle, which is moved out of its way.
    game.field.ball.Left = ClientPaddleLeft - BallSize - 4;
    game.field.ball.Top = 50;
    game.record.DirX = DirectionX::TowardClient;
    game.field.paddle[ClientPaddle].Top = game.record.TheirPaddleTop = 150;
    game.field.paddle[ClientPaddle].Height = PaddleHeight;
    server.Play(waiting + 1, StartTime + 9'000, {.heard = false});
    EXPECT_EQ(server.SentFrom(0, "STATE_#_"), 0u);
    EXPECT_EQ(game.record.MyScore, 0);
    EXPECT_EQ(game.field.lblServerScore, "0");
    EXPECT_EQ(game.record.BallSpeed, 2) << "no speed step while the ball waits";

    server.Play(StartTime + 9'001, StartTime + 9'100, Flowing);
    EXPECT_EQ(server.SentFrom(0, "STATE_#_"), 1u);
    EXPECT_EQ(game.record.MyScore, 1);
    EXPECT_EQ(game.record.BallSpeed, 2) << "less than 5 s of play since the start";
}

// Waiting does not stop the 10 s rule: a client that stays silent still loses the link, to the
// millisecond, with the lost-link box.
TEST(BallWait, TenSecondsOfSilenceStillLoseTheLink) {
    Server server;
    server.CoverTheField();
    server.Play(StartTime + 1, StartTime + 2'000, Flowing);
    const Millis lastHeard = server.game.lastHeard;
    server.Play(StartTime + 2'001, lastHeard + 5'000, {.heard = false});
    const Shape ballWaiting = server.game.field.ball;
    server.Play(lastHeard + 5'001, lastHeard + PeerSilenceMs - 1, {.heard = false});
    EXPECT_TRUE(SamePlace(server.game.field.ball, ballWaiting)) << "the ball waits meanwhile";
    EXPECT_TRUE(server.ports.messageBoxes.empty());

    server.ports.now = lastHeard + PeerSilenceMs;
    EXPECT_EQ(RunPass(server.game, lastHeard + PeerSilenceMs), std::nullopt);
    EXPECT_EQ(
        server.ports.messageBoxes,
        std::vector<std::string>{"Bixo for network|The connection to the other player was lost."});
}

}  // namespace
