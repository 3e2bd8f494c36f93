// SPDX-License-Identifier: MIT
// The game session joins one game to Qt: it owns the game, the socket control and the tick timer,
// runs the game loop on the timer's wake-ups, shows the game in its game window, and is the
// game's outside world.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include "core/reach_choices.h"
#include "game/game.h"
#include "game/game_ports.h"
#include "link/link_timeouts.h"
#include "link/socket_control.h"
#include "reach/lan_beacon_sender.h"
#include "reach/router_port.h"
#include "ui/frm_game.h"
#include "ui/pointer_source.h"
#include "ui/tick_timer.h"

// How long the session waits for what may never come; the defaults are the game's own.
struct SessionTimeouts {
    LinkTimeouts link{};
    Millis peerSilenceMs = PeerSilenceMs;
};

class GameSession : public QObject, public LinkPort, public WindowPort, public ProgramPort {
    Q_OBJECT

  public:
    // How often the server asks the system how far the client has acknowledged what was sent:
    // often enough to see a stall well within FlowStallMs, seldom enough to cost next to nothing
    // per tick.
    static constexpr Millis SendingCheckMs = 100;

    GameSession(GameSettings& settings, frmGame& window, const SessionTimeouts& timeouts = {},
                ReachChoices reach = {}, QObject* parent = nullptr);

    // The game window's Load: starts the game, which shows the window.
    void Start();

    void SendIfConnected(std::string_view text) override;
    void SendMoveIfRoom(std::string_view text) override;
    void CloseLink() override;
    void StartListening(std::int32_t port) override;
    void ConnectToHost(std::string_view host, std::int32_t port) override;
    void SetCaption(std::string_view caption) override;
    void ShowGameWindow() override;
    void ShowMessage(std::string_view title, std::string_view text,
                     std::string_view detail) override;
    void EndProgram() override;
    void EndProgramAfterGoodbye() override;
    void ReturnToSetup() override;

  signals:
    // The game is over and the program is to end; nothing of this game runs any more.
    void ended();
    // The game could not start; the setup window is to come back.
    void setupWanted();

  private:
    void ConnectLinkEvents();
    void ConnectWindowEvents();
    // Shows the field, and the waiting note while the server waits for its client.
    void ShowGame();
    // Runs the pass that is due and sleeps until the next one.
    void RunPassAndWait();
    // Hands the game the pointer's last place, if it moved since the last tick.
    void TakePointerMove();
    // Server, during play: hands the game how far the client has acknowledged what was sent,
    // once every SendingCheckMs.
    void CheckSending(Millis now);
    // Says in the log when the ball starts and stops waiting for the link, and keeps the
    // longest silence and the longest wait for acknowledgements seen, which the log gets when
    // the game ends.
    void NoteFlow(Millis now);
    void LogLongestStalls() const;
    void StopGame();
    // While the server waits for its client, and the player allowed it, its beacon tells the
    // players on this network where to find it; the waiting note says so.
    void StartAnnouncing(std::uint16_t port);
    void StopAnnouncing();
    // With the player's leave, asks the router to let the port in from the internet and tells
    // its answer below the waiting note.
    void StartOpeningRouterPort(std::uint16_t port);
    // Each answer replaces the one before: the router answers again when it drops the mapping
    // and when the game has it made anew.
    void ShowRouterAnswer(const RouterAnswer& answer, std::uint16_t port);
    // The router's mapping lasts only as long as the game.
    void LetGoOfRouterPort();

    Game game_;
    const ReachChoices reach_;
    SocketControl tcp_;
    LanBeaconSender beacon_;
    TickTimer tickTimer_;
    frmGame& window_;
    std::unique_ptr<PointerSource> pointer_;
    // What the host is to tell the other player; made when listening starts.
    QStringList waitingNote_;
    // Made only when the player asked for the port to be opened on the router.
    std::unique_ptr<RouterPort> routerPort_;
    // The beacon's and the router's parts of the waiting note, wrapped to the note's width.
    QStringList announceNote_;
    QStringList routerNote_;
    // The server asks the system how far the client has acknowledged at most this often.
    Millis nextSendingCheck_ = 0;
    // What the log has said of the ball's wait, and the longest stalls of each direction seen.
    bool ballWaited_ = false;
    Millis longestSilence_ = 0;
    Millis longestUnacknowledged_ = 0;
};
