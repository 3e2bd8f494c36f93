// A real game window that also records what the game asked of its outside world, so that two
// of them can play over loopback TCP in one test process while the test watches.
#pragma once

#include <string>
#include <vector>

#include "free_port.h"
#include "frm_game.h"
#include "game_settings.h"

// The settings live before the window that refers to them.
struct SettingsHolder {
    GameSettings settings;
};

class LinkedGame : private SettingsHolder, public frmGame {
  public:
    LinkedGame(bool isServer, std::string playerName, std::string host, int port);

    // Opens the game window, which starts the game in its role.
    void Start() { Load(); }
    // The player moves the mouse over the field.
    void MovePointer(int y);
    // The window's close button; true when the window closed.
    bool RequestWindowClose() { return close(); }
    // The player presses Ok on the open message box.
    void CloseMessageBox();

    std::vector<std::string> sent;
    std::vector<std::string> captions;
    std::vector<std::string> messageBoxes;  // "title|text"
    bool ended = false;
    bool returnedToSetup = false;

    void SendIfConnected(std::string_view text) override;
    void SetCaption(std::string_view caption) override;
    void ShowMessage(std::string_view title, std::string_view text) override;
    void EndProgram() override;
    void ReturnToSetup() override;
};
