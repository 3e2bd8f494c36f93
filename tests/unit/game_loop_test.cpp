// SPDX-License-Identifier: MIT
// The game loop on the pure code: the start in each role, the pace of the ticks, the handling of
// each event code, the point pause and re-serve, the speed steps and the close request.
#include "game/game_loop.h"
#include "tests/unit/record_printers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "game/game_end.h"
#include "play/paddles.h"
#include "tests/support/recording_ports.h"

namespace {

constexpr Millis StartTime = 1000;

class GameLoop : public ::testing::Test {
  protected:
    GameSettings settings;
    RecordingPorts ports;
    Game game{settings, ports.Ports()};

    void StartServer(Millis now = StartTime) {
        settings.IsServer = true;
        settings.PlayerName = "Ann";
        settings.ServerPort = 4321;
        RunGame(game);
        ports.now = now;
        OnConnectionOnTrial(game);
        OnClientArrived(game, now);
    }

    void StartClient(Millis now = StartTime) {
        settings.IsServer = false;
        settings.PlayerName = "Bob";
        settings.ServerHost = "example.org";
        settings.ServerPort = 4321;
        RunGame(game);
        ports.now = now;
        OnConnected(game, now);
    }

    std::optional<Millis> PassAt(Millis now) {
        ports.now = now;
        return RunPass(game, now);
    }

    // Runs a pass at every millisecond from `from` to `to`, both included.
    void PassEveryMillisecond(Millis from, Millis to) {
        for (Millis now = from; now <= to; ++now) PassAt(now);
    }

    std::vector<std::string> SentFrom(std::size_t first) const {
        return {ports.sent.begin() + static_cast<std::ptrdiff_t>(first), ports.sent.end()};
    }
};

// The server starts with both scores shown as 0, the ball heading right and down at speed 2,
// then listens on the chosen port and waits.
TEST_F(GameLoop, ServerStartsListeningWithTheStartingValues) {
    settings.IsServer = true;
    settings.ServerPort = 4321;
    RunGame(game);

    EXPECT_EQ(game.record.MyScore, 0);
    EXPECT_EQ(game.record.TheirScore, 0);
    EXPECT_EQ(game.record.BallSpeed, 2);
    EXPECT_EQ(game.record.DirX, DirectionX::TowardClient);
    EXPECT_EQ(game.record.DirY, DirectionY::Down);
    EXPECT_EQ(game.field.lblServerScore, "0");
    EXPECT_EQ(game.field.lblConScore, "0");
    EXPECT_EQ(ports.showWindowCalls, 1);
    EXPECT_EQ(ports.listeningPort, 4321);
    EXPECT_EQ(ports.captions, std::vector<std::string>{"Listening for client"});
    EXPECT_FALSE(game.record.ClientArrived);
    EXPECT_TRUE(ports.sent.empty());
    EXPECT_EQ(RunPass(game, StartTime), std::nullopt);
}

// When the client arrives the server counts as connected and introduces itself at once.
TEST_F(GameLoop, ServerSendsSetupWhenTheClientArrives) {
    StartServer();
    EXPECT_TRUE(game.record.ClientArrived);
    EXPECT_TRUE(game.record.Connected);
    EXPECT_EQ(ports.sent, std::vector<std::string>{"SETUP_#_Ann"});
}

// A connection on trial hears the server's SETUP at once, but the game starts only when it has
// spoken; one that leaves puts the caption back, and the next connection gets its own SETUP.
TEST_F(GameLoop, ConnectionOnTrialIsNotYetTheClient) {
    settings.IsServer = true;
    settings.PlayerName = "Ann";
    RunGame(game);

    OnConnectionOnTrial(game);
    EXPECT_EQ(ports.sent, std::vector<std::string>{"SETUP_#_Ann"});
    EXPECT_EQ(game.phase, GamePhase::WaitingForClient);
    EXPECT_FALSE(game.record.Connected);
    EXPECT_FALSE(game.record.ClientArrived);
    EXPECT_EQ(RunPass(game, StartTime + 100), std::nullopt) << "no tick before the client speaks";
    EXPECT_EQ(ports.sent.size(), 1u);

    OnTrialEnded(game);
    EXPECT_EQ(ports.captions,
              (std::vector<std::string>{"Listening for client", "Listening for client"}));
    EXPECT_EQ(game.phase, GamePhase::WaitingForClient);

    OnConnectionOnTrial(game);
    ports.now = StartTime;
    OnClientArrived(game, StartTime);
    EXPECT_EQ(ports.sent, (std::vector<std::string>{"SETUP_#_Ann", "SETUP_#_Ann"}))
        << "each connection hears SETUP once";
    EXPECT_TRUE(game.record.Connected);
    EXPECT_TRUE(game.record.ClientArrived);
    EXPECT_EQ(game.phase, GamePhase::Playing);
    EXPECT_EQ(PassAt(StartTime + 5), StartTime + 6) << "the ticks count from the client's arrival";
    PassAt(StartTime + 6);
    EXPECT_EQ(ports.sent.back().rfind("MOVE_#_Ann_#_", 0), 0u);
}

// While the link has no room, the ticks drop their MOVEs, but a point's STATE and the goodbye
// still go out.
TEST_F(GameLoop, OnlyMovesGiveWayToAFullLink) {
    StartServer();
    ports.roomForMoves = false;
    PassEveryMillisecond(StartTime + 1, StartTime + 30);
    EXPECT_EQ(ports.sent, std::vector<std::string>{"SETUP_#_Ann"});

    game.record.GameEvent = GameEventCode::EventServerPoint;
    PassAt(StartTime + 36);
    EXPECT_EQ(ports.sent.back(), "STATE_#_YOULOST");

    RequestClose(game);
    PassAt(StartTime + 536);
    PassAt(StartTime + 542);
    EXPECT_EQ(SentFrom(2), (std::vector<std::string>{"END_#_Ann", "END_#_Ann"}));
}

// The client shows that it connects, then names the host once the link is up, and sends SETUP.
TEST_F(GameLoop, ClientConnectsToTheChosenHostAndPort) {
    StartClient();
    EXPECT_EQ(ports.connectHost, "example.org");
    EXPECT_EQ(ports.connectPort, 4321);
    EXPECT_EQ(ports.captions,
              (std::vector<std::string>{"Connecting to host...", "Connected to example.org"}));
    EXPECT_TRUE(game.record.Connected);
    EXPECT_EQ(ports.sent, std::vector<std::string>{"SETUP_#_Bob"});
}

// A tick falls on the first whole millisecond more than 5 ms after the previous one, and the
// loop says so when asked when it is next due.
TEST_F(GameLoop, TicksFallSixMillisecondsApart) {
    StartServer();
    EXPECT_EQ(PassAt(StartTime), StartTime + 6);
    PassEveryMillisecond(StartTime + 1, StartTime + 5);
    EXPECT_EQ(ports.sent.size(), 1u) << "no tick within 5 ms of the start";

    EXPECT_EQ(PassAt(StartTime + 6), StartTime + 12);
    ASSERT_EQ(ports.sent.size(), 2u);
    EXPECT_EQ(ports.sentAt[1], StartTime + 6);

    // A late pass still ticks, and the next tick counts from it.
    EXPECT_EQ(PassAt(StartTime + 20), StartTime + 26);
    PassEveryMillisecond(StartTime + 21, StartTime + 25);
    EXPECT_EQ(ports.sent.size(), 3u);
}

// A play tick sends the positions as drawn at the end of the previous tick, then moves the ball
// and places the paddles.
TEST_F(GameLoop, PlayTickSendsWhatWasDrawnThenMoves) {
    StartServer();
    game.record.MyPaddleTop = 72;
    game.record.TheirPaddleTop = 30;

    PassAt(StartTime + 6);
    EXPECT_EQ(ports.sent.back(), "MOVE_#_Ann_#_64_#_100_#_150_#_True");
    EXPECT_EQ(game.field.ball.Left, 152);
    EXPECT_EQ(game.field.ball.Top, 102);
    EXPECT_EQ(game.field.paddle[ServerPaddle].Top, 72);
    EXPECT_EQ(game.field.paddle[ClientPaddle].Top, 30);

    PassAt(StartTime + 12);
    EXPECT_EQ(ports.sent.back(), "MOVE_#_Ann_#_72_#_102_#_152_#_True");
}

// The client reports its own paddle and the ball where the server's messages put it.
TEST_F(GameLoop, ClientPlayTickMirrorsTheServersBall) {
    StartClient();
    game.record.RemoteBallLeft = 200;
    game.record.RemoteBallTop = 40;
    game.record.MyPaddleTop = 10;

    PassAt(StartTime + 6);
    EXPECT_EQ(ports.sent.back(), "MOVE_#_Bob_#_64_#_100_#_150_#_False");
    EXPECT_EQ(game.field.ball.Left, 200);
    EXPECT_EQ(game.field.ball.Top, 40);
    EXPECT_EQ(game.field.paddle[ClientPaddle].Top, 10);

    PassAt(StartTime + 12);
    EXPECT_EQ(ports.sent.back(), "MOVE_#_Bob_#_10_#_40_#_200_#_False");
}

// A point on the server tells the client, counts it, shows it, and stands still for 500 ms;
// then the ball is served again from 150/100 with its directions and speed as they were.
TEST_F(GameLoop, PointIsToldCountedAndFollowedByAPause) {
    struct Case {
        GameEventCode event;
        std::string stateMessage;
        std::int32_t myScore, theirScore;
        std::string serverLabel, clientLabel;
    };
    const Case cases[] = {
        {GameEventCode::EventServerPoint, "STATE_#_YOULOST", 1, 0, "1", "0"},
        {GameEventCode::EventClientPoint, "STATE_#_YOUWON", 0, 1, "0", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stateMessage);
        GameSettings caseSettings;
        RecordingPorts casePorts;
        Game g{caseSettings, casePorts.Ports()};
        caseSettings.IsServer = true;
        caseSettings.PlayerName = "Ann";
        RunGame(g);
        OnConnectionOnTrial(g);
        OnClientArrived(g, StartTime);
        g.field.ball = Shape{220, 33, BallSize, BallSize};
        g.record.DirX = DirectionX::TowardServer;
        g.record.DirY = DirectionY::Up;
        g.record.BallSpeed = 11;
        g.record.GameEvent = c.event;

        const Millis pointTick = StartTime + 6;
        casePorts.now = pointTick;
        EXPECT_EQ(RunPass(g, pointTick), pointTick + 500);
        EXPECT_EQ(casePorts.sent.back(), c.stateMessage);
        EXPECT_EQ(g.record.MyScore, c.myScore);
        EXPECT_EQ(g.record.TheirScore, c.theirScore);
        EXPECT_EQ(g.field.lblServerScore, c.serverLabel);
        EXPECT_EQ(g.field.lblConScore, c.clientLabel);

        // Nothing is sent and nothing moves during the pause, whatever the mouse does.
        const std::size_t sentAtPoint = casePorts.sent.size();
        g.record.MyPaddleTop = 100;
        g.record.TheirPaddleTop = 120;
        for (Millis now = pointTick + 1; now < pointTick + 500; ++now) {
            EXPECT_EQ(RunPass(g, now), pointTick + 500);
        }
        EXPECT_EQ(casePorts.sent.size(), sentAtPoint);
        EXPECT_EQ(g.field.ball.Left, 220);
        EXPECT_EQ(g.field.paddle[ServerPaddle].Top, PaddleStartTop);
        EXPECT_EQ(g.field.paddle[ClientPaddle].Top, PaddleStartTop);

        EXPECT_EQ(RunPass(g, pointTick + 500), pointTick + 506);
        EXPECT_EQ(g.field.ball.Left, 150);
        EXPECT_EQ(g.field.ball.Top, 100);
        EXPECT_EQ(g.record.GameEvent, GameEventCode::EventNone);
        EXPECT_EQ(g.record.DirX, DirectionX::TowardServer);
        EXPECT_EQ(g.record.DirY, DirectionY::Up);
        EXPECT_EQ(g.record.BallSpeed, 11);
        EXPECT_EQ(casePorts.sent.size(), sentAtPoint);

        // The first tick after the pause reports the re-served ball, then moves it.
        casePorts.now = pointTick + 506;
        EXPECT_EQ(RunPass(g, pointTick + 506), pointTick + 512);
        EXPECT_EQ(casePorts.sent.back(), "MOVE_#_Ann_#_64_#_100_#_150_#_True");
        EXPECT_EQ(g.field.ball.Left, 139);
        EXPECT_EQ(g.field.paddle[ServerPaddle].Top, 100);
    }
}

// The tick after the client was told of a point only clears the event: no MOVE, no motion.
TEST_F(GameLoop, ReportedPointTickSendsAndMovesNothing) {
    StartClient();
    game.record.RemoteBallLeft = 200;
    game.record.MyPaddleTop = 10;
    game.record.GameEvent = GameEventCode::EventPointReported;

    EXPECT_EQ(PassAt(StartTime + 6), StartTime + 12);
    EXPECT_EQ(ports.sent, std::vector<std::string>{"SETUP_#_Bob"});
    EXPECT_EQ(game.record.GameEvent, GameEventCode::EventNone);
    EXPECT_EQ(game.field.ball.Left, BallStartLeft);
    EXPECT_EQ(game.field.paddle[ClientPaddle].Top, PaddleStartTop);

    PassAt(StartTime + 12);
    EXPECT_EQ(ports.sent.back(), "MOVE_#_Bob_#_64_#_100_#_150_#_False");
}

// The pointer places the own paddle, on either side, from the next tick on; once the game has
// ended a move changes nothing.
TEST_F(GameLoop, PointerMovesTheOwnPaddleUntilTheEnd) {
    for (const bool isServer : {true, false}) {
        SCOPED_TRACE(isServer ? "server" : "client");
        GameSettings caseSettings;
        caseSettings.IsServer = isServer;
        RecordingPorts casePorts;
        Game g{caseSettings, casePorts.Ports()};
        RunGame(g);
        isServer ? OnClientArrived(g, StartTime) : OnConnected(g, StartTime);
        const Shape& own = g.field.paddle[OwnPaddleIndex(isServer)];

        OnPointerMoved(g, 150);
        EXPECT_EQ(own.Top, PaddleStartTop) << "the shape moves at the tick";
        ASSERT_TRUE(RunPass(g, StartTime + 6));
        EXPECT_EQ(own.Top, PaddleTopForPointer(150, PaddleHeight, FieldHeight));

        g.record.Connected = false;
        EXPECT_EQ(RunPass(g, StartTime + 12), std::nullopt);
        ASSERT_EQ(g.phase, GamePhase::Ended);
        const std::int32_t endedAt = g.record.MyPaddleTop;
        OnPointerMoved(g, 10);
        EXPECT_EQ(g.record.MyPaddleTop, endedAt);
    }
}

// Before the link is up there is nothing to say goodbye to, so a close ends the program at once.
TEST_F(GameLoop, CloseBeforeTheLinkIsUpEndsAtOnce) {
    for (const bool isServer : {true, false}) {
        SCOPED_TRACE(isServer ? "server waiting for a client" : "client connecting");
        GameSettings caseSettings;
        caseSettings.IsServer = isServer;
        RecordingPorts casePorts;
        Game g{caseSettings, casePorts.Ports()};
        RunGame(g);

        RequestClose(g);

        EXPECT_EQ(g.phase, GamePhase::Ended) << "the window may close";
        EXPECT_EQ(casePorts.endProgramCalls, 1);
        EXPECT_TRUE(casePorts.sent.empty());
        EXPECT_EQ(g.phase, GamePhase::Ended);
        // A client that turns up after the end starts nothing.
        OnClientArrived(g, StartTime);
        OnConnected(g, StartTime);
        EXPECT_EQ(RunPass(g, StartTime + 6), std::nullopt);
        EXPECT_TRUE(casePorts.sent.empty());
    }
}

// During a game the close waits for the next tick, which says goodbye; the loop then ends, says
// it once more, closes the link and ends the program.
TEST_F(GameLoop, CloseDuringTheGameSaysGoodbyeTwice) {
    StartServer();
    PassAt(StartTime + 6);
    const std::size_t sentBefore = ports.sent.size();

    RequestClose(game);

    EXPECT_NE(game.phase, GamePhase::Ended) << "the window stays open";
    EXPECT_EQ(game.record.GameEvent, GameEventCode::EventQuit);
    EXPECT_EQ(ports.sent.size(), sentBefore) << "nothing is said before the next tick";
    EXPECT_EQ(ports.endProgramCalls, 0);

    EXPECT_EQ(PassAt(StartTime + 12), std::nullopt);
    EXPECT_EQ(SentFrom(sentBefore), (std::vector<std::string>{"END_#_Ann", "END_#_Ann"}));
    EXPECT_FALSE(game.record.Connected);
    EXPECT_EQ(ports.goodbyeCalls, 1);
    EXPECT_EQ(ports.endProgramCalls, 1);
    EXPECT_EQ(PassAt(StartTime + 18), std::nullopt);
    RequestClose(game);
    EXPECT_EQ(game.phase, GamePhase::Ended) << "the window may close";
}

// Each goodbye goes out only while the link is connected; the game ends all the same.
TEST_F(GameLoop, GoodbyeIsNotSentOverALinkThatIsDown) {
    StartClient();
    ports.linkConnected = false;
    RequestClose(game);
    PassAt(StartTime + 6);
    EXPECT_EQ(ports.sent, std::vector<std::string>{"SETUP_#_Bob"});
    EXPECT_EQ(ports.endProgramCalls, 1);
}

// A close during the point pause is kept: the first tick after the pause says goodbye twice,
// closes the link and ends the program, where the serve would have overwritten the request.
TEST_F(GameLoop, CloseDuringThePointPauseIsKept) {
    StartServer();
    game.record.GameEvent = GameEventCode::EventServerPoint;
    PassAt(StartTime + 6);
    RequestClose(game);
    EXPECT_NE(game.phase, GamePhase::Ended) << "the window stays open";
    const std::size_t sentBefore = ports.sent.size();
    PassAt(StartTime + 506);
    EXPECT_EQ(ports.endProgramCalls, 0) << "the pause ends with the serve";

    EXPECT_EQ(PassAt(StartTime + 512), std::nullopt);
    EXPECT_EQ(SentFrom(sentBefore), (std::vector<std::string>{"END_#_Ann", "END_#_Ann"}));
    EXPECT_EQ(ports.goodbyeCalls, 1);
    EXPECT_EQ(ports.endProgramCalls, 1);
}

// On the client a STATE that arrives between the close and the next tick counts its point, and
// that tick says goodbye all the same.
TEST_F(GameLoop, CloseFollowedByAStateIsKept) {
    StartClient();
    PassAt(StartTime + 6);
    RequestClose(game);
    // What a STATE from the server does to the record on arrival.
    game.record.GameEvent = GameEventCode::EventPointReported;
    const std::size_t sentBefore = ports.sent.size();

    EXPECT_EQ(PassAt(StartTime + 12), std::nullopt);
    EXPECT_EQ(SentFrom(sentBefore), (std::vector<std::string>{"END_#_Bob", "END_#_Bob"}));
    EXPECT_EQ(ports.endProgramCalls, 1);
}

// A game that hears nothing at all from the other player for 10 s has lost its link: it says
// so in the lost-link box, to the millisecond, in play or in the point pause; anything that
// arrives starts the 10 s again.
TEST_F(GameLoop, SilenceOfTenSecondsLosesTheLink) {
    const std::vector<std::string> lost{
        "Bixo for network|The connection to the other player was lost."};
    StartServer();
    // Paddles that cover the whole field keep the ball in play.
    for (Shape& paddle : game.field.paddle) paddle.Top = -5'000, paddle.Height = 10'000;
    game.record.MyPaddleTop = game.record.TheirPaddleTop = -5'000;
    PassEveryMillisecond(StartTime + 1, StartTime + 4'000);
    OnDataArrived(game, StartTime + 4'000);
    PassEveryMillisecond(StartTime + 4'001, StartTime + 13'999);
    EXPECT_TRUE(ports.messageBoxes.empty()) << "heard from 4 s, so silent only until 14 s";
    EXPECT_EQ(game.phase, GamePhase::Playing);

    EXPECT_EQ(PassAt(StartTime + 14'000), std::nullopt);
    EXPECT_EQ(ports.messageBoxes, lost);
    const std::size_t sentBefore = ports.sent.size();
    EXPECT_EQ(PassAt(StartTime + 14'006), std::nullopt);
    EXPECT_EQ(ports.sent.size(), sentBefore) << "nothing more is sent";
    OnMessageClosed(game);
    EXPECT_EQ(ports.endProgramCalls, 1);
}

// The silence is watched during the point pause too, and the loop wakes for its end even when
// that comes before the end of the pause.
TEST_F(GameLoop, SilenceIsWatchedDuringThePointPause) {
    StartServer();
    PassAt(StartTime + 9'700);
    game.record.GameEvent = GameEventCode::EventClientPoint;
    PassAt(StartTime + 9'706);
    ASSERT_EQ(game.phase, GamePhase::PointPause);
    EXPECT_EQ(PassAt(StartTime + 9'800), StartTime + 10'000) << "wakes for the silence's end";
    EXPECT_EQ(PassAt(StartTime + 10'000), std::nullopt);
    EXPECT_EQ(
        ports.messageBoxes,
        std::vector<std::string>{"Bixo for network|The connection to the other player was lost."});
}

// While the other player keeps sending, the game plays on at its pace however long it lasts.
TEST_F(GameLoop, DataKeepsTheGameGoing) {
    StartClient();
    for (Millis now = StartTime + 6; now <= StartTime + 30'000; now += 6) {
        OnDataArrived(game, now);
        const std::optional<Millis> next = PassAt(now);
        ASSERT_TRUE(next.has_value()) << "at " << now;
        ASSERT_LE(*next, now + 6) << "at " << now;
    }
    EXPECT_TRUE(ports.messageBoxes.empty());
    EXPECT_EQ(game.phase, GamePhase::Playing);
}

// With scores on the board the close is deferred even if the link is no longer up.
TEST_F(GameLoop, CloseWithPointsOnTheBoardIsDeferred) {
    StartServer();
    game.record.TheirScore = 2;
    game.record.Connected = false;
    RequestClose(game);
    EXPECT_NE(game.phase, GamePhase::Ended) << "the window stays open";
    EXPECT_EQ(game.record.GameEvent, GameEventCode::EventQuit);
}

// The ball speeds up on the first pass more than 5000 ms after the previous step, on both sides.
TEST_F(GameLoop, SpeedStepsEveryFiveSeconds) {
    for (const bool isServer : {true, false}) {
        SCOPED_TRACE(isServer ? "server" : "client");
        GameSettings caseSettings;
        RecordingPorts casePorts;
        Game g{caseSettings, casePorts.Ports()};
        caseSettings.IsServer = isServer;
        RunGame(g);
        if (isServer) {
            OnConnectionOnTrial(g);
            OnClientArrived(g, StartTime);
        } else {
            OnConnected(g, StartTime);
        }
        // Keep the server's ball from scoring, which would pause the game.
        g.field.paddle[ClientPaddle].Height = 10'000;
        g.field.paddle[ClientPaddle].Top = -5'000;
        g.field.paddle[ServerPaddle] = g.field.paddle[ClientPaddle];
        g.field.paddle[ServerPaddle].Left = ServerPaddleLeft;
        g.record.MyPaddleTop = -5'000;
        g.record.TheirPaddleTop = -5'000;

        Millis now = StartTime;
        std::vector<Millis> stepTimes;
        std::int32_t lastSpeed = g.record.BallSpeed;
        // Each pass runs at the time the previous one named, and the other side keeps talking.
        // Twenty seconds hold about 3,400 passes.
        constexpr int MostPasses = 10'000;
        for (int pass = 0; pass < MostPasses && stepTimes.size() < 4; ++pass) {
            const Millis passTime = now;
            OnDataArrived(g, passTime);
            const std::optional<Millis> next = RunPass(g, passTime);
            ASSERT_TRUE(next) << "the game stopped at " << passTime;
            ASSERT_GT(*next, passTime);
            now = *next;
            if (g.record.BallSpeed != lastSpeed) {
                stepTimes.push_back(passTime);
                lastSpeed = g.record.BallSpeed;
            }
        }
        EXPECT_EQ(stepTimes, (std::vector<Millis>{StartTime + 5001, StartTime + 10002,
                                                  StartTime + 15003, StartTime + 20004}));
        EXPECT_EQ(g.record.BallSpeed, 8);
    }
}

// A speed step that falls due during a point pause waits until the pause is over.
TEST_F(GameLoop, NoSpeedStepDuringThePointPause) {
    StartServer();
    game.speedTime = StartTime - 4800;  // the step falls due at StartTime + 201
    game.record.GameEvent = GameEventCode::EventClientPoint;
    PassAt(StartTime + 6);
    PassEveryMillisecond(StartTime + 7, StartTime + 505);
    EXPECT_EQ(game.record.BallSpeed, 2);
    PassAt(StartTime + 506);
    EXPECT_EQ(game.record.BallSpeed, 3);
}

// The speed follows 2, 3, 4, 6, 8, 11, … and, once the next step would leave the 32-bit range,
// stays at the largest 32-bit value.
TEST(BallSpeed, FollowsItsSequenceUpToTheCap) {
    const std::vector<std::int32_t> expectedStart{2,  3,  4,  6,   8,   11,  15,  21, 29,
                                                  41, 57, 80, 112, 157, 220, 308, 431};
    std::vector<std::int32_t> speeds{InitialBallSpeed};
    while (speeds.size() < expectedStart.size()) speeds.push_back(NextBallSpeed(speeds.back()));
    EXPECT_EQ(speeds, expectedStart);

    constexpr std::int32_t largest = std::numeric_limits<std::int32_t>::max();
    std::int32_t speed = InitialBallSpeed;
    int steps = 0;
    while (static_cast<double>(speed) * 1.4 <= largest) {
        const std::int32_t next = NextBallSpeed(speed);
        ASSERT_GT(next, speed);
        speed = next;
        ++steps;
    }
    EXPECT_EQ(steps, 61) << "the 62nd step is the first that would leave the range";
    EXPECT_EQ(NextBallSpeed(speed), largest);
    EXPECT_EQ(NextBallSpeed(largest), largest);
}

// A client whose attempt fails tells the player why and ends once the box is closed; a close
// request meanwhile is held back by the box.
TEST_F(GameLoop, FailedConnectionIsToldThenEnds) {
    settings.ServerHost = "nowhere";
    RunGame(game);
    OnConnectFailed(game, "Host not found");

    EXPECT_EQ(ports.messageBoxes,
              std::vector<std::string>{
                  "Bixo Network Connection|Failed to connect to host.|Host not found"});
    EXPECT_GE(ports.closeLinkCalls, 1);
    EXPECT_EQ(ports.endProgramCalls, 0);
    RequestClose(game);
    EXPECT_NE(game.phase, GamePhase::Ended) << "the window stays open";

    OnMessageClosed(game);
    EXPECT_EQ(ports.endProgramCalls, 1);
    EXPECT_EQ(ports.returnToSetupCalls, 0);
    EXPECT_TRUE(ports.sent.empty());
}

// A server that cannot listen names the port and the reason, then brings the setup window back.
TEST_F(GameLoop, FailedListeningIsToldThenReturnsToSetup) {
    struct Case {
        std::int32_t port;
        ListenError error;
        std::string detail;
        std::string expectedText;
    };
    const Case cases[] = {
        {43, ListenError::AccessDenied, "",
         "The game could not listen on port 43: a port below 1024 needs administrator rights. "
         "A port from 1024 up works without them."},
        {5000, ListenError::PortInUse, "",
         "The game could not listen on port 5000: another program is already using it. "
         "Choose another port."},
        {5000, ListenError::AccessDenied, "",
         "The game could not listen on port 5000: the system does not allow it. "
         "Choose another port."},
        {5000, ListenError::Other, "the network is down",
         "The game could not listen on port 5000: the network is down."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedText);
        GameSettings caseSettings;
        caseSettings.IsServer = true;
        caseSettings.ServerPort = c.port;
        RecordingPorts casePorts;
        Game g{caseSettings, casePorts.Ports()};
        RunGame(g);
        OnListenFailed(g, c.error, c.detail);

        EXPECT_EQ(casePorts.messageBoxes,
                  std::vector<std::string>{"Bixo Network Connection|" + c.expectedText});
        OnClientArrived(g, StartTime);
        EXPECT_FALSE(g.record.Connected) << "no client is taken once listening has failed";
        OnMessageClosed(g);
        EXPECT_EQ(casePorts.returnToSetupCalls, 1);
        EXPECT_EQ(casePorts.endProgramCalls, 0);
    }
}

// A link dropped by the other side stops the game with a message, and the program ends once
// it is closed; nothing is sent or moved meanwhile.
TEST_F(GameLoop, LostLinkStopsTheGameWithAMessage) {
    StartServer();
    PassAt(StartTime + 6);
    const std::size_t sentBefore = ports.sent.size();
    const Shape ballBefore = game.field.ball;

    OnLinkLost(game);
    EXPECT_EQ(
        ports.messageBoxes,
        std::vector<std::string>{"Bixo for network|The connection to the other player was lost."});
    EXPECT_EQ(PassAt(StartTime + 12), std::nullopt);
    EXPECT_EQ(PassAt(StartTime + 600), std::nullopt);
    EXPECT_EQ(ports.sent.size(), sentBefore);
    EXPECT_EQ(game.field.ball.Left, ballBefore.Left);
    RequestClose(game);
    EXPECT_NE(game.phase, GamePhase::Ended) << "the window stays open";

    OnMessageClosed(game);
    EXPECT_EQ(ports.endProgramCalls, 1);
}

// A lost link during the point pause is told at once too.
TEST_F(GameLoop, LostLinkDuringThePointPauseIsTold) {
    StartServer();
    game.record.GameEvent = GameEventCode::EventServerPoint;
    PassAt(StartTime + 6);
    OnLinkLost(game);
    EXPECT_EQ(ports.messageBoxes.size(), 1u);
    EXPECT_EQ(PassAt(StartTime + 506), std::nullopt);
}

}  // namespace
