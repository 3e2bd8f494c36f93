// SPDX-License-Identifier: MIT
// The program's composition root: the setup window, the ear for the games on this network whose
// list it shows, and the parts of each game that it asks for, owned beside it; the setup window
// comes back when a game asks for it.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

#include "app/game_parts.h"
#include "reach/lan/lan_games_listener.h"
#include "ui/frm_setup.h"

class Program : public QObject {
    Q_OBJECT

  public:
    // The relay, if the command line names one, is offered to the host.
    Program(GameSettings& settings, LanSearch search, std::optional<RelayAccount> relay = {});
    // A game's parts go here, not in a window's destructor: the link closes and the router is
    // given its time to let go of the port.
    ~Program() override;

    frmSetup& Setup() { return setup_; }

  signals:
    // The game that Ok started is over, and with it the program.
    void gameEnded();

  private:
    void StartGame(GameSettings& settings, ReachChoices reach);

    // One account for the program's life, which each game's relay shares rather than copies.
    const std::shared_ptr<const RelayAccount> relay_;
    // Outlives the setup window, which asks it to listen and shows what it heard.
    LanGamesListener lanGames_;
    frmSetup setup_;
    QPointer<GameParts> game_;
};
