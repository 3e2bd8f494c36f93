// SPDX-License-Identifier: MIT
// One game's parts, owned side by side: the game window, the link, the ways in (the beacon, the
// router's port and the relay) and what they found, the tick timer, the pointer source and the
// paddle keys, the adapters through which the game's ports reach them, and the session that joins
// them to the game.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/reach_choices.h"
#include "game/game_ports.h"
#include "link/socket_control.h"
#include "reach/lan/lan_beacon_sender.h"
#include "reach/router/router_port.h"
#include "reach/relay/turn_relay.h"
#include "ui/frm_game.h"
#include "ui/game_session.h"
#include "ui/game_view.h"
#include "ui/host_reach.h"
#include "ui/link_adapter.h"
#include "ui/paddle_key_source.h"
#include "ui/pointer_source.h"
#include "ui/program_adapter.h"
#include "ui/tick_timer.h"
#include "ui/ways_in_found.h"
#include "ui/window_adapter.h"
#include "ui/window_places.h"

// Gives the ports that the game is to use, given those that serve it; a test passes ports that
// watch the real ones.
using PortsWatch = std::function<GamePorts(GamePorts served)>;

class GameParts : public QObject {
    Q_OBJECT

  public:
    // The settings live before the parts that refer to them, and after them.
    // The relay is the one that the command line names, if any, whose account the parts share.
    explicit GameParts(GameSettings& settings, const SessionTimeouts& timeouts = {},
                       ReachChoices reach = {}, const PortsWatch& watch = {},
                       std::shared_ptr<const RelayAccount> relay = {});

    // The game window's Load: starts the game, which shows the window.
    void Start();
    frmGame& Window() { return window_; }

  signals:
    // The game is over and the program is to end; nothing of this game runs any more.
    void ended();
    // The game could not start; the setup window is to come back.
    void setupWanted();

  private:
    // The host is about to listen: the waiting field tells of this machine's addresses.
    void WaitOn(std::uint16_t port);
    // The host listens: the ways in that its player chose begin to tell of the port.
    void StartWaysIn(std::uint16_t port);

    // Destroyed last, after everything that draws in it or reads the pointer over it.
    frmGame window_;
    SocketControl link_;
    LanBeaconSender beacon_;
    // Made only when the player asked for the port to be opened on the router.
    std::unique_ptr<RouterPort> router_;
    // Made only when a relay is named and the player ticked its box; the parts go once the
    // goodbye has finished, so a game through the relay has said it before the address goes.
    std::unique_ptr<TurnRelay> relay_;
    TickTimer timer_;
    std::unique_ptr<PointerSource> pointer_;
    PaddleKeySource keys_;
    WindowPlaces places_;
    WaysInFound ways_;
    HostReach reach_;
    GameView view_;
    LinkAdapter linkPort_;
    WindowAdapter windowPort_;
    ProgramAdapter programPort_;
    GameSession session_;
    const GameSettings& settings_;
    const ReachChoices choices_;
    // The IPv6 address that the router is asked to let players in to; null when there is none.
    QHostAddress addressToLetIn_;
};
