// SPDX-License-Identifier: MIT
// The game loop: the start of a game, its ticks, the point pause, the speed steps and the end.
#include "game/game_loop.h"

#include <algorithm>
#include <string>

#include "core/whole_number.h"
#include "game/connection_texts.h"
#include "game/game_end.h"
#include "game/listen_failure.h"
#include "game/send_setup.h"
#include "play/ball.h"
#include "play/paddles.h"
#include "play/scoreboard.h"
#include "protocol/messages.h"

namespace {

void StartListening(Game& game) {
    game.ports.link.StartListening(game.settings.ServerPort);
    game.ports.window.SetCaption(ListeningCaption);
    game.record.ClientArrived = false;
    game.phase = GamePhase::WaitingForClient;
}

void ConnectToHost(Game& game) {
    game.ports.window.SetCaption(ConnectingCaption);
    game.ports.link.ConnectToHost(game.settings.ServerHost, game.settings.ServerPort);
    game.phase = GamePhase::Connecting;
}

// Once the link is up the game plays; each side has introduced itself without waiting for the
// other.
void BeginPlay(Game& game, Millis now) {
    game.tickTime = now;
    game.speedTime = now;
    game.lastHeard = now;
    game.acknowledgedAt.reset();
    game.waitingSince.reset();
    game.phase = GamePhase::Playing;
}

bool LinkStalled(const Game& game, Millis now) {
    const bool silent = now - game.lastHeard > FlowStallMs;
    const bool unacknowledged = game.acknowledgedAt && now - *game.acknowledgedAt > FlowStallMs;
    return silent || unacknowledged;
}

// Only the server decides points, so only its ball waits for the link; the speed steps wait
// with it, and count on once it moves again.
bool BallWaits(Game& game, Millis now) {
    if (!game.settings.IsServer) return false;
    const bool stalled = LinkStalled(game, now);
    if (stalled && !game.waitingSince) game.waitingSince = now;
    if (!stalled && game.waitingSince) {
        game.speedTime += now - *game.waitingSince;
        game.waitingSince.reset();
    }
    return stalled;
}

// The MOVE message carries the positions as drawn at the end of the previous tick; it goes
// also while the ball waits, so that each side still sees the other's paddle.
void RunPlayTick(Game& game, Millis now) {
    const bool isServer = game.settings.IsServer;
    const Shape& ownPaddle = game.field.paddle[OwnPaddleIndex(isServer)];
    const Shape& ball = game.field.ball;
    WriteMoveMessage(game.moveMessage, game.settings.PlayerName, RoundToWhole(ownPaddle.Top),
                     RoundToWhole(ball.Top), RoundToWhole(ball.Left), isServer);
    game.ports.link.SendMoveIfRoom(game.moveMessage);
    if (!BallWaits(game, now)) MoveBall(game.record, game.field, isServer);
    DrawPaddles(game.record, game.field, isServer);
}

void StartPointPause(Game& game, std::string_view stateMessage, std::int32_t& winnerScore,
                     Millis now) {
    game.ports.link.SendIfConnected(stateMessage);
    ++winnerScore;
    ShowScores(game.record, game.field, game.settings.IsServer);
    game.pauseStart = now;
    game.phase = GamePhase::PointPause;
}

// The ball is served again from its starting place; its directions and speed are kept, so it
// sets off toward the player who just lost the point.
void FinishPointPause(Game& game, Millis now) {
    game.field.ball.Top = BallStartTop;
    game.field.ball.Left = BallStartLeft;
    game.record.GameEvent = GameEventCode::EventNone;
    game.tickTime = now;
    game.phase = GamePhase::Playing;
}

void RunTick(Game& game, Millis now) {
    GameRecord& record = game.record;
    if (game.closeRequested) record.GameEvent = GameEventCode::EventQuit;
    switch (record.GameEvent) {
        case GameEventCode::EventNone:
            RunPlayTick(game, now);
            break;
        case GameEventCode::EventServerPoint:
            StartPointPause(game, ServerWonPointMessage, record.MyScore, now);
            return;
        case GameEventCode::EventClientPoint:
            StartPointPause(game, ClientWonPointMessage, record.TheirScore, now);
            return;
        case GameEventCode::EventPointReported:
            record.GameEvent = GameEventCode::EventNone;
            break;
        case GameEventCode::EventQuit:
            game.ports.link.SendIfConnected(MakeEndMessage(game.settings.PlayerName));
            record.Connected = false;
            break;
    }
    game.tickTime = now;
}

void RunSpeedStep(Game& game, Millis now) {
    if (!game.waitingSince && now > game.speedTime + SpeedStepMs) {
        game.record.BallSpeed = NextBallSpeed(game.record.BallSpeed);
        game.speedTime = now;
    }
}

Millis SilenceEnd(const Game& game) { return game.lastHeard + game.peerSilenceMs; }

// During the point pause only its end and the silence's can fall due.
Millis PauseDue(const Game& game) {
    return std::min(game.pauseStart + PointPauseMs, SilenceEnd(game));
}

Millis NextDue(const Game& game) {
    return std::min(
        {game.tickTime + TickMs + 1, game.speedTime + SpeedStepMs + 1, SilenceEnd(game)});
}

}  // namespace

std::int32_t NextBallSpeed(std::int32_t speed) { return RoundToWhole(speed * SpeedFactor); }

void RunGame(Game& game) {
    GameRecord& record = game.record;
    record.MyScore = 0;
    record.TheirScore = 0;
    record.BallSpeed = InitialBallSpeed;
    ShowScores(record, game.field, game.settings.IsServer);
    record.DirX = DirectionX::TowardClient;
    record.DirY = DirectionY::Down;
    game.ports.window.ShowGameWindow();
    record.GameEvent = GameEventCode::EventNone;
    if (game.settings.IsServer) {
        StartListening(game);
    } else {
        ConnectToHost(game);
    }
}

void OnConnectionOnTrial(Game& game) {
    if (game.phase != GamePhase::WaitingForClient) return;
    SendSetup(game);
}

void OnClientArrived(Game& game, Millis now) {
    if (game.phase != GamePhase::WaitingForClient) return;
    game.record.ClientArrived = true;
    game.record.Connected = true;
    BeginPlay(game, now);
}

void OnTrialEnded(Game& game) {
    if (game.phase != GamePhase::WaitingForClient) return;
    game.ports.window.SetCaption(ListeningCaption);
}

void OnConnected(Game& game, Millis now) {
    if (game.phase != GamePhase::Connecting) return;
    game.record.Connected = true;
    game.ports.window.SetCaption(std::string(ConnectedCaptionPrefix) + game.settings.ServerHost);
    SendSetup(game);
    BeginPlay(game, now);
}

void OnConnectFailed(Game& game, std::string_view reason) {
    if (game.phase != GamePhase::Connecting) return;
    game.ports.link.CloseLink();
    ShowMessageThenEnd(game, ConnectionTitle, ConnectFailedText, reason);
}

void OnListenFailed(Game& game, ListenError error, std::string_view detail) {
    if (game.phase != GamePhase::WaitingForClient) return;
    game.ports.window.SetCaption(NotListeningCaption);
    ShowMessageThenReturnToSetup(game, ConnectionTitle,
                                 DescribeListenFailure(game.settings.ServerPort, error, detail));
}

void OnLinkLost(Game& game) {
    if (game.phase != GamePhase::Playing && game.phase != GamePhase::PointPause) return;
    ShowMessageThenEnd(game, GameEndTitle, LinkLostText);
}

void OnPointerMoved(Game& game, float y) {
    if (game.phase == GamePhase::Ended) return;
    UpdateOwnPaddle(game.record, game.field, game.settings.IsServer, y);
    game.keyed.reset();
}

void OnPaddleKeys(Game& game, KeyDirection held, Millis now) {
    if (game.phase == GamePhase::Ended) return;
    if (held == KeyDirection::None) {
        game.keyed.reset();
        return;
    }
    const float height = game.field.paddle[OwnPaddleIndex(game.settings.IsServer)].Height;
    // A key just pressed moves the paddle by one tick's way at once, so that a tap moves it.
    Millis since = TickMs + 1;
    float centre = static_cast<float>(game.record.MyPaddleTop) + height / 2;
    if (game.keyed) {
        since = std::min(now - game.keyed->readAt, LongestKeyStepMs);
        centre = game.keyed->centre;
    }
    centre = CentreAfterKeys(centre, held, since, height, game.field.ScaleHeight);
    UpdateOwnPaddle(game.record, game.field, game.settings.IsServer, centre);
    game.keyed = Game::KeyedPaddle{centre, now};
}

void OnDataArrived(Game& game, Millis now) { game.lastHeard = now; }

void OnSendingChecked(Game& game, Millis now, std::uint64_t bytesAcknowledged,
                      bool awaitingAcknowledgement) {
    if (!game.acknowledgedAt || !awaitingAcknowledgement ||
        bytesAcknowledged != game.bytesAcknowledged) {
        game.acknowledgedAt = now;
    }
    game.bytesAcknowledged = bytesAcknowledged;
}

std::optional<Millis> RunPass(Game& game, Millis now) {
    if (game.phase != GamePhase::PointPause && game.phase != GamePhase::Playing) {
        return std::nullopt;
    }
    if (now >= SilenceEnd(game)) {
        OnLinkLost(game);
        return std::nullopt;
    }
    if (game.phase == GamePhase::PointPause) {
        if (now < game.pauseStart + PointPauseMs) return PauseDue(game);
        FinishPointPause(game, now);
    } else {
        if (now > game.tickTime + TickMs) RunTick(game, now);
        // Goodbye is said a second time after the loop.
        if (!game.record.Connected) {
            EndAfterGoodbye(game);
            return std::nullopt;
        }
        if (game.phase == GamePhase::PointPause) return PauseDue(game);
    }
    RunSpeedStep(game, now);
    return NextDue(game);
}

void RequestClose(Game& game) {
    if (game.phase == GamePhase::Ended || game.phase == GamePhase::ShowingMessage) return;
    const GameRecord& record = game.record;
    if (record.TheirScore != 0 || record.MyScore != 0 || record.Connected) {
        game.record.GameEvent = GameEventCode::EventQuit;
        game.closeRequested = true;
        return;
    }
    EndGameNow(game);
}
