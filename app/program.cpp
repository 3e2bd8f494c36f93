// SPDX-License-Identifier: MIT
// The games on this network listened for while the setup window asks for them, and a game
// started when it asks for one and let go of when it is over.
#include "app/program.h"

#include <utility>

Program::Program(GameSettings& settings, LanSearch search, std::optional<RelayAccount> relay)
    : relay_(relay ? std::make_shared<const RelayAccount>(std::move(*relay)) : nullptr),
      lanGames_(search.forgetAfterMs),
      setup_(settings, search, relay_ != nullptr) {
    connect(&setup_, &frmSetup::gameAsked, this, &Program::StartGame);
    connect(&setup_, &frmSetup::lanSearchWanted, this, [this](bool wanted) {
        if (wanted) {
            lanGames_.Start();
        } else {
            lanGames_.Stop();
        }
    });
    connect(&lanGames_, &LanGamesListener::gamesChanged, this,
            [this] { setup_.ShowLanGames(lanGames_.Games()); });
}

Program::~Program() { delete game_; }

void Program::StartGame(GameSettings& settings, ReachChoices reach) {
    auto* game = new GameParts(settings, {}, reach, {}, relay_);
    game->setParent(this);
    game_ = game;
    // The game asks for the setup window from inside one of its handlers, so its parts go once
    // that has returned.
    connect(game, &GameParts::setupWanted, this, [this, game] {
        game->deleteLater();
        setup_.show();
    });
    connect(game, &GameParts::ended, this, &Program::gameEnded);
    game->Start();
}
