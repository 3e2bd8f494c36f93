// SPDX-License-Identifier: MIT
// Where the game is shown: the field in the game window, and the waiting note while the server
// waits for its client.
#pragma once

struct Game;
class frmGame;
class HostReach;

class GameView {
  public:
    GameView(frmGame& window, const HostReach& reach);

    void Show(const Game& game);
    // After a message from the other player. During play the next tick's pass shows what the
    // message changed, within a tick; a paint for each message of a flood would hold up the
    // ticks.
    void ShowAfterMessage(const Game& game);

  private:
    frmGame& window_;
    const HostReach& reach_;
};
