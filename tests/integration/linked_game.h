// SPDX-License-Identifier: MIT
// A real game's parts and its game window, with ports that also record what the game asked of
// its outside world, so that two of them can play over loopback TCP in one test process while
// the test watches.
#pragma once

#include <QImage>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMessageBox;

#include "app/game_parts.h"
#include "core/game_settings.h"
#include "core/reach_choices.h"
#include "tests/integration/free_port.h"
#include "tests/integration/shown_field.h"
#include "tests/support/watched_ports.h"
#include "ui/frm_game.h"

class LinkedGame {
  public:
    LinkedGame(bool isServer, std::string playerName, std::string host, int port,
               const SessionTimeouts& timeouts = {}, ReachChoices reach = {},
               std::shared_ptr<const RelayAccount> relay = {});

    // The game window's Load.
    void Start() { parts_->Start(); }
    // The player moves the mouse over the field.
    void MovePointer(int y);
    // The window's close button.
    void RequestWindowClose() { parts_->Window().close(); }
    // The message boxes on the screen over the game window.
    std::vector<QMessageBox*> OpenMessageBoxes() const;
    // The player presses Ok on the open message box.
    void CloseMessageBox();
    bool WindowIsVisible() const { return parts_->Window().isVisible(); }
    int Port() const { return settings_.ServerPort; }
    // The paddle's top row and the scores as the window shows them now.
    std::optional<int> ShownPaddleTop(int paddle) {
        return ::ShownPaddleTop(parts_->Window(), paddle);
    }
    QImage ShownScores() { return ::ShownScores(parts_->Window()); }
    // What a screen reader reads of the game window.
    std::string WindowDescription() const;
    // A game plays once it sends MOVEs; it sends none while it waits or after a point.
    bool HasPlayed() const { return movesSent > 0; }

    std::vector<std::string> sent;  // every text that the game asked to send, MOVEs aside
    int movesSent = 0;
    std::vector<std::string> captions;
    std::vector<std::string> messageBoxes;  // "title|text", and "|detail" when there is one
    bool ended = false;
    bool returnedToSetup = false;

  private:
    // The settings and the watch live before the parts that refer to them, and after them.
    GameSettings settings_;
    WatchedPorts watch_;
    std::unique_ptr<GameParts> parts_;
};

// A server game that listens on a port that was free, or nothing if it never could. Should
// another program take the port first, it tries again on another.
std::unique_ptr<LinkedGame> StartListeningServer(std::string playerName,
                                                 const SessionTimeouts& timeouts = {},
                                                 ReachChoices reach = {});
