// SPDX-License-Identifier: MIT
// The game session: the game's events from the link, the window and the timer, and the outside
// world that it offers the game.
#include "ui/game_session.h"

#include <QMessageBox>
#include <algorithm>

#include "game/connection_texts.h"
#include "game/game_end.h"
#include "game/game_loop.h"
#include "game/handle_message.h"
#include "protocol/readable_name.h"
#include "reach/reach_texts.h"
#include "ui/field_layout.h"
#include "ui/game_log.h"
#include "ui/information_box.h"
#include "ui/monotonic_clock.h"
#include "ui/ui_texts.h"
#include "ui/waiting_note.h"

namespace {

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The setup checks let through only ports from 1 to 65535.
std::uint16_t PortNumber(std::int32_t port) { return static_cast<std::uint16_t>(port); }

}  // namespace

GameSession::GameSession(GameSettings& settings, frmGame& window, const SessionTimeouts& timeouts,
                         ReachChoices reach, QObject* parent)
    : QObject(parent),
      game_{.settings = settings,
            .ports = {*this, *this, *this},
            .peerSilenceMs = timeouts.peerSilenceMs},
      reach_(reach),
      tcp_(timeouts.link, this),
      beacon_(this),
      tickTimer_(this),
      window_(window),
      pointer_(MakePointerSource(window)) {
    connect(&tickTimer_, &TickTimer::fired, this, [this] {
        // During play the peer's messages are read here, before the pass, rather than on
        // arrival: one wake-up per tick instead of one more for each message, and one paint.
        tcp_.ReadArrived();
        // The pointer is read when the tick needs it, not on every move: also the first tick
        // after a point's pause takes the last move made during it.
        TakePointerMove();
        const Millis now = MonotonicNowMs();
        CheckSending(now);
        NoteFlow(now);
        RunPassAndWait();
    });
    connect(&tickTimer_, &TickTimer::failed, this, [this](const QString& reason) {
        ShowMessageThenEnd(game_, GameEndTitle,
                           ClockFailedText + reason.toStdString() + ".");
    });
    // The waiting field tells of the beacon only while it really goes out on some interface.
    connect(&beacon_, &LanBeaconSender::heardChanged, this, [this](bool heard) {
        announceNote_ =
            heard ? WrappedToWidth(QString(AnnouncedAsText)
                                       .arg(FromUtf8(ReadableName(game_.settings.PlayerName))),
                                   window_.fontMetrics(), NoteArea.width())
                  : QStringList{};
        if (game_.phase == GamePhase::WaitingForClient) ShowGame();
    });
    ConnectLinkEvents();
    ConnectWindowEvents();
}

void GameSession::ConnectLinkEvents() {
    connect(&tcp_, &SocketControl::connectionOnTrial, this, [this] { OnConnectionOnTrial(game_); });
    connect(&tcp_, &SocketControl::clientArrived, this, [this] {
        StopAnnouncing();
        OnClientArrived(game_, MonotonicNowMs());
        RunPassAndWait();
    });
    connect(&tcp_, &SocketControl::trialEnded, this, [this] { OnTrialEnded(game_); });
    connect(&tcp_, &SocketControl::connected, this, [this] {
        OnConnected(game_, MonotonicNowMs());
        RunPassAndWait();
    });
    connect(&tcp_, &SocketControl::connectFailed, this,
            [this](const QString& reason) { OnConnectFailed(game_, reason.toStdString()); });
    connect(&tcp_, &SocketControl::listenFailed, this,
            [this](ListenError error, const QString& detail) {
                LetGoOfRouterPort();
                OnListenFailed(game_, error, detail.toStdString());
                ShowGame();
            });
    connect(&tcp_, &SocketControl::dataArrived, this,
            [this] { OnDataArrived(game_, MonotonicNowMs()); });
    connect(&tcp_, &SocketControl::messageReceived, this, [this](const Message& message) {
        HandleMessage(game_, message);
        // During play the next tick's pass shows what the message changed, within a tick; a
        // paint for each message of a flood would hold up the ticks.
        if (game_.phase != GamePhase::Playing) ShowGame();
    });
    connect(&tcp_, &SocketControl::linkLost, this, [this] { OnLinkLost(game_); });
    connect(&tcp_, &SocketControl::goodbyeFinished, this, &GameSession::ended);
}

void GameSession::ConnectWindowEvents() {
    connect(&window_, &frmGame::closeRequested, this, [this] { RequestClose(game_); });
}

void GameSession::Start() {
    RunGame(game_);
    ShowGame();
}

void GameSession::ShowGame() {
    window_.ShowField(game_.field);
    window_.ShowNote(game_.phase == GamePhase::WaitingForClient
                         ? NoteWithin(waitingNote_, announceNote_ + routerNote_)
                         : QStringList{});
}

void GameSession::TakePointerMove() {
    if (const std::optional<float> y = pointer_->TakeLastMove()) OnPointerMoved(game_, *y);
}

void GameSession::CheckSending(Millis now) {
    if (!game_.settings.IsServer) return;
    if (game_.phase != GamePhase::Playing && game_.phase != GamePhase::PointPause) return;
    if (now < nextSendingCheck_) return;
    nextSendingCheck_ = now + SendingCheckMs;
    if (const auto progress = tcp_.SendingProgress()) {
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
    qCInfo(lcGame, "longest silence %lld ms, longest wait for acknowledgements %lld ms",
           static_cast<long long>(longestSilence_), static_cast<long long>(longestUnacknowledged_));
}

void GameSession::RunPassAndWait() {
    const std::optional<Millis> due = RunPass(game_, MonotonicNowMs());
    if (game_.phase == GamePhase::Ended) return;
    ShowGame();
    // In the point pause, as in the other phases, messages are handled as they come.
    tcp_.ReadOnlyWhenAsked(game_.phase == GamePhase::Playing && due);
    if (due) {
        tickTimer_.ArmAt(*due);
    } else {
        tickTimer_.Disarm();
    }
}

void GameSession::SendIfConnected(std::string_view text) {
    tcp_.SendData(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

void GameSession::SendMoveIfRoom(std::string_view text) {
    tcp_.SendDataIfRoom(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

void GameSession::CloseLink() { tcp_.Close(); }

void GameSession::StartListening(std::int32_t port) {
    waitingNote_ = WaitingNote(PortNumber(port), AddressesForOthers(MachineAddresses()));
    tcp_.Listen(PortNumber(port));
    StartOpeningRouterPort(PortNumber(port));
    StartAnnouncing(PortNumber(port));
}

void GameSession::StartOpeningRouterPort(std::uint16_t port) {
    if (!reach_.openRouterPort || !tcp_.IsListening()) return;
    routerPort_ = std::make_unique<RouterPort>();
    connect(routerPort_.get(), &RouterPort::answered, this,
            [this, port](const RouterAnswer& answer) { ShowRouterAnswer(answer, port); });
    routerPort_->Open(port);
    routerNote_ = WrappedToWidth(RouterAskingLine(port), window_.fontMetrics(), NoteArea.width());
}

void GameSession::ShowRouterAnswer(const RouterAnswer& answer, std::uint16_t port) {
    routerNote_ = WrappedToWidth(RouterAnswerLine(answer, port, routerPort_->LanAddressUsed()),
                                 window_.fontMetrics(), NoteArea.width());
    if (game_.phase == GamePhase::WaitingForClient) ShowGame();
}

void GameSession::LetGoOfRouterPort() {
    if (routerPort_) routerPort_->LetGo();
}

void GameSession::StartAnnouncing(std::uint16_t port) {
    if (!reach_.announceOnNetwork || !tcp_.IsListening()) return;
    beacon_.Start(port, ReadableName(game_.settings.PlayerName));
}

void GameSession::StopAnnouncing() { beacon_.Stop(); }

void GameSession::ConnectToHost(std::string_view host, std::int32_t port) {
    tcp_.Connect(FromUtf8(host), PortNumber(port));
}

void GameSession::SetCaption(std::string_view caption) {
    window_.setWindowTitle(FromUtf8(caption));
}

void GameSession::ShowGameWindow() { window_.show(); }

void GameSession::ShowMessage(std::string_view title, std::string_view text,
                              std::string_view detail) {
    qCInfo(lcGame) << "the game stops with a message box:" << FromUtf8(text) << FromUtf8(detail);
    tickTimer_.Disarm();
    tcp_.ReadOnlyWhenAsked(false);
    QMessageBox* box =
        ShowInformationBox(&window_, FromUtf8(title), FromUtf8(text), FromUtf8(detail));
    connect(box, &QMessageBox::finished, this, [this] { OnMessageClosed(game_); });
}

// Nothing of the game is left running: no timer, no link, no window.
void GameSession::StopGame() {
    LogLongestStalls();
    StopAnnouncing();
    tickTimer_.Disarm();
    tcp_.Close();
    LetGoOfRouterPort();
    window_.hide();
}

void GameSession::EndProgram() {
    qCInfo(lcGame) << "the program ends: the message box was closed, or the window before a game"
                   << "began; score" << game_.record.MyScore << "to" << game_.record.TheirScore;
    StopGame();
    emit ended();
}

// The window goes at once; the program ends once the link has closed.
void GameSession::EndProgramAfterGoodbye() {
    qCInfo(lcGame) << "the game ends with a goodbye: the player closed the window; score"
                   << game_.record.MyScore << "to" << game_.record.TheirScore;
    LogLongestStalls();
    StopAnnouncing();
    tickTimer_.Disarm();
    window_.hide();
    LetGoOfRouterPort();
    tcp_.CloseAfterGoodbye();
}

void GameSession::ReturnToSetup() {
    qCInfo(lcGame) << "back to the setup window after the message box";
    StopGame();
    emit setupWanted();
}
