// SPDX-License-Identifier: MIT
// The game session: the game's events from the link, the window and the timer, handed to the
// game loop, and the view shown after them.
#include "ui/game_session.h"

#include <algorithm>

#include "game/connection_texts.h"
#include "game/game_end.h"
#include "game/game_loop.h"
#include "game/handle_message.h"
#include "link/socket_control.h"
#include "ui/frm_game.h"
#include "ui/game_log.h"
#include "ui/game_view.h"
#include "ui/host_reach.h"
#include "ui/monotonic_clock.h"
#include "ui/paddle_key_source.h"
#include "ui/pointer_source.h"
#include "ui/program_adapter.h"
#include "ui/tick_timer.h"
#include "ui/ui_texts.h"
#include "ui/ways_in_found.h"
#include "ui/window_adapter.h"

GameSession::GameSession(GameSettings& settings, GamePorts ports, Millis peerSilenceMs,
                         JoinedParts parts, QObject* parent)
    : QObject(parent),
      game_{.settings = settings, .ports = ports, .peerSilenceMs = peerSilenceMs},
      parts_(parts) {
    connect(&parts_.timer, &TickTimer::fired, this, [this] {
        // During play the peer's messages are read here, before the pass, rather than on
        // arrival: one wake-up per tick instead of one more for each message, and one paint.
        parts_.link.ReadArrived();
        // The pointer is read when the tick needs it, not on every move: also the first tick
        // after a point's pause takes the last move made during it.
        TakePointerMove();
        const Millis now = MonotonicNowMs();
        TakePaddleKeys(now);
        CheckSending(now);
        NoteFlow(now);
        RunPassAndWait();
    });
    connect(&parts_.timer, &TickTimer::failed, this, [this](const QString& reason) {
        ShowMessageThenEnd(game_, GameEndTitle, ClockFailedText + reason.toStdString() + ".");
    });
    connect(&parts_.ways, &WaysInFound::changed, this, [this] {
        if (game_.phase == GamePhase::WaitingForClient) parts_.view.Show(game_);
    });
    // A message box holds the game as the system's loop is held under it.
    connect(&parts_.messages, &WindowAdapter::messageOpening, this, [this] {
        parts_.timer.Disarm();
        FollowPlay(false);
    });
    connect(&parts_.messages, &WindowAdapter::messageClosed, this,
            [this] { OnMessageClosed(game_); });
    connect(&parts_.program, &ProgramAdapter::stopping, this, &GameSession::LogLongestStalls);
    connect(&parts_.window, &frmGame::closeRequested, this, [this] { RequestClose(game_); });
    ConnectLinkEvents();
}

void GameSession::ConnectLinkEvents() {
    SocketControl* link = &parts_.link;
    connect(link, &SocketControl::connectionOnTrial, this, [this] { OnConnectionOnTrial(game_); });
    connect(link, &SocketControl::clientArrived, this, [this] {
        parts_.reach.StopAnnouncing();
        OnClientArrived(game_, MonotonicNowMs());
        RunPassAndWait();
    });
    connect(link, &SocketControl::trialEnded, this, [this] { OnTrialEnded(game_); });
    connect(link, &SocketControl::connected, this, [this] {
        OnConnected(game_, MonotonicNowMs());
        RunPassAndWait();
    });
    connect(link, &SocketControl::connectFailed, this,
            [this](const QString& reason) { OnConnectFailed(game_, reason.toStdString()); });
    connect(link, &SocketControl::listenFailed, this,
            [this](ListenError error, const QString& detail) {
                parts_.reach.LetGoOfRouterPort();
                OnListenFailed(game_, error, detail.toStdString());
                parts_.view.Show(game_);
            });
    connect(link, &SocketControl::dataArrived, this,
            [this] { OnDataArrived(game_, MonotonicNowMs()); });
    connect(link, &SocketControl::messageReceived, this, [this](const Message& message) {
        HandleMessage(game_, message);
        parts_.view.ShowAfterMessage(game_);
    });
    connect(link, &SocketControl::linkLost, this, [this] { OnLinkLost(game_); });
}

void GameSession::Start() {
    RunGame(game_);
    parts_.view.Show(game_);
}

void GameSession::TakePointerMove() {
    if (const std::optional<float> y = parts_.pointer.TakeLastMove()) OnPointerMoved(game_, *y);
}

// Nothing is handed while no key is held and the game holds no paddle moved by them, so a tick
// without keys costs no more than before.
void GameSession::TakePaddleKeys(Millis now) {
    const KeyDirection held = parts_.keys.Held();
    if (held == KeyDirection::None && !game_.keyed) return;
    OnPaddleKeys(game_, held, now);
}

void GameSession::CheckSending(Millis now) {
    if (!game_.settings.IsServer) return;
    if (game_.phase != GamePhase::Playing && game_.phase != GamePhase::PointPause) return;
    if (now < nextSendingCheck_) return;
    nextSendingCheck_ = now + SendingCheckMs;
    if (const auto progress = parts_.link.SendingProgress()) {
        OnSendingChecked(game_, now, progress->bytesAcknowledged,
                         progress->awaitingAcknowledgement);
    }
}

// Only play counts: the point pause sends nothing and wakes the loop only at its end.
void GameSession::NoteFlow(Millis now) {
    if (game_.phase != GamePhase::Playing) return;
    longestSilence_ = std::max(longestSilence_, now - game_.lastHeard);
    if (game_.acknowledgedAt) {
        longestUnacknowledged_ = std::max(longestUnacknowledged_, now - *game_.acknowledgedAt);
    }
    const bool waits = game_.waitingSince.has_value();
    if (waits == ballWaited_) return;
    ballWaited_ = waits;
    if (waits) {
        qCInfo(lcGame,
               "the ball waits: %lld ms since the client was last heard, %lld ms since "
               "it last acknowledged",
               static_cast<long long>(now - game_.lastHeard),
               static_cast<long long>(game_.acknowledgedAt ? now - *game_.acknowledgedAt : 0));
    } else {
        qCInfo(lcGame, "the ball moves again");
    }
}

void GameSession::LogLongestStalls() const {
    qCInfo(lcGame,
           "score %d to %d; longest silence %lld ms, longest wait for acknowledgements %lld ms",
           game_.record.MyScore, game_.record.TheirScore, static_cast<long long>(longestSilence_),
           static_cast<long long>(longestUnacknowledged_));
}

void GameSession::RunPassAndWait() {
    const std::optional<Millis> due = RunPass(game_, MonotonicNowMs());
    if (game_.phase == GamePhase::Ended) return;
    parts_.view.Show(game_);
    // In the point pause, as in the other phases, messages are handled as they come.
    FollowPlay(game_.phase == GamePhase::Playing && due);
    if (due) {
        parts_.timer.ArmAt(*due);
    } else {
        parts_.timer.Disarm();
    }
}

void GameSession::FollowPlay(bool playing) {
    if (playing == playing_) return;
    playing_ = playing;
    parts_.link.ReadAtTicks(playing);
}
