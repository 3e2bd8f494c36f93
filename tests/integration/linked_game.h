// SPDX-License-Identifier: MIT
// A real game session and its game window that also record what the game asked of its outside
// world, so that two of them can play over loopback TCP in one test process while the test
// watches.
#pragma once

#include <QImage>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMessageBox;

#include "core/game_settings.h"
#include "core/reach_choices.h"
#include "tests/integration/free_port.h"
#include "tests/integration/shown_field.h"
#include "ui/frm_game.h"
#include "ui/game_session.h"

// The settings and the window live before the session that refers to them, and after it.
struct SessionParts {
    GameSettings settings;
    frmGame window;
};

class LinkedGame : private SessionParts, public GameSession {
  public:
    LinkedGame(bool isServer, std::string playerName, std::string host, int port,
               const SessionTimeouts& timeouts = {}, ReachChoices reach = {});

    // The player moves the mouse over the field.
    void MovePointer(int y);
    // The window's close button.
    void RequestWindowClose() { window.close(); }
    // The message boxes on the screen over the game window.
    std::vector<QMessageBox*> OpenMessageBoxes() const;
    // The player presses Ok on the open message box.
    void CloseMessageBox();
    bool WindowIsVisible() const { return window.isVisible(); }
    int Port() const { return settings.ServerPort; }
    // The paddle's top row and the scores as the window shows them now.
    std::optional<int> ShownPaddleTop(int paddle) { return ::ShownPaddleTop(window, paddle); }
    QImage ShownScores() { return ::ShownScores(window); }
    // A game plays once it sends MOVEs; it sends none while it waits or after a point.
    bool HasPlayed() const { return movesSent > 0; }

    std::vector<std::string> sent;  // every text that the game asked to send, MOVEs aside
    int movesSent = 0;
    std::vector<std::string> captions;
    std::vector<std::string> messageBoxes;  // "title|text", and "|detail" when there is one
    bool ended = false;
    bool returnedToSetup = false;

    void SendIfConnected(std::string_view text) override;
    void SendMoveIfRoom(std::string_view text) override;
    void SetCaption(std::string_view caption) override;
    void ShowMessage(std::string_view title, std::string_view text,
                     std::string_view detail) override;
};

// A server game that listens on a port that was free, or nothing if it never could. Should
// another program take the port first, it tries again on another.
std::unique_ptr<LinkedGame> StartListeningServer(std::string playerName,
                                                 const SessionTimeouts& timeouts = {},
                                                 ReachChoices reach = {});
