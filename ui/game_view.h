// SPDX-License-Identifier: MIT
// Where the game is shown: the field in the game window, and the waiting note while the server
// waits for its client.
#pragma once

#include <string>

struct Game;
class frmGame;
class WaysInFound;
struct WaitingLines;

class GameView {
  public:
    GameView(frmGame& window, const WaysInFound& ways);

    void Show(const Game& game);
    // After a message from the other player. During play the next tick's pass shows what the
    // message changed, within a tick; a paint for each message of a flood would hold up the
    // ticks.
    void ShowAfterMessage(const Game& game);

  private:
    // Tells the window what a screen reader is to read of the field: the note while the server
    // waits, the players' names and points once they play; and what it is to say as it happens:
    // the other player's arrival and each point, with the scores after them. Nothing of it
    // changes at a tick that changed no score.
    void Describe(const Game& game, const WaitingLines& note);

    frmGame& window_;
    const WaysInFound& ways_;
    // What the description of the game was last made of, so that a tick that changed none of it
    // makes nothing anew.
    std::string describedServerScore_;
    std::string describedClientScore_;
    std::string describedOpponent_;
};
