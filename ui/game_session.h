// SPDX-License-Identifier: MIT
// The game session joins one game to the parts that the composition root owns beside it: it
// runs the game loop on the tick timer's wake-ups, hands the game the link's, the window's, the
// pointer's and the keys' events through its On… functions, and has the view show the game. The
// game reaches the outside world through its ports, which the session does not serve itself.
#pragma once

#include <QObject>

#include "game/game.h"
#include "game/game_ports.h"
#include "link/link_timeouts.h"

class frmGame;
class GameView;
class HostReach;
class PaddleKeySource;
class PointerSource;
class ProgramAdapter;
class SocketControl;
class TickTimer;
class WaysInFound;
class WindowAdapter;

// How long the session waits for what may never come; the defaults are the game's own.
struct SessionTimeouts {
    LinkTimeouts link{};
    Millis peerSilenceMs = PeerSilenceMs;
};

// The parts whose events the session hands to the game.
struct JoinedParts {
    SocketControl& link;
    TickTimer& timer;
    PointerSource& pointer;
    PaddleKeySource& keys;
    frmGame& window;
    HostReach& reach;
    WaysInFound& ways;
    GameView& view;
    WindowAdapter& messages;
    ProgramAdapter& program;
};

class GameSession : public QObject {
    Q_OBJECT

  public:
    // How often the server asks the system how far the client has acknowledged what was sent:
    // often enough to see a stall well within FlowStallMs, seldom enough to cost next to nothing
    // per tick.
    static constexpr Millis SendingCheckMs = 100;

    GameSession(GameSettings& settings, GamePorts ports, Millis peerSilenceMs, JoinedParts parts,
                QObject* parent = nullptr);

    // The game window's Load: starts the game, which shows the window.
    void Start();

  private:
    void ConnectLinkEvents();
    // Runs the pass that is due and sleeps until the next one.
    void RunPassAndWait();
    // Tells the link when play starts and when it ends, so that it reads at the ticks in play.
    void FollowPlay(bool playing);
    // Hands the game the pointer's last place, if it moved since the last tick.
    void TakePointerMove();
    // Hands the game the way the paddle keys are held, while they are and once when let go.
    void TakePaddleKeys(Millis now);
    // Server, during play: hands the game how far the client has acknowledged what was sent,
    // once every SendingCheckMs.
    void CheckSending(Millis now);
    // Says in the log when the ball starts and stops waiting for the link, and keeps the
    // longest silence and the longest wait for acknowledgements seen, which the log gets when
    // the game ends.
    void NoteFlow(Millis now);
    void LogLongestStalls() const;

    Game game_;
    JoinedParts parts_;
    // Whether the link was last told that play goes on.
    bool playing_ = false;
    // The server asks the system how far the client has acknowledged at most this often.
    Millis nextSendingCheck_ = 0;
    // What the log has said of the ball's wait, and the longest stalls of each direction seen.
    bool ballWaited_ = false;
    Millis longestSilence_ = 0;
    Millis longestUnacknowledged_ = 0;
};
