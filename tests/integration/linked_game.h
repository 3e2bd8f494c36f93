// A game with a real socket control and the windows' side recorded, run by the real clock in
// the Qt event loop, so that two of them can play over loopback TCP in one test process.
#pragma once

#include <QObject>
#include <QTimer>
#include <optional>
#include <string>
#include <vector>

#include "game.h"
#include "game_ports.h"
#include "socket_control.h"

class LinkedGame : public QObject, public GamePorts {
  public:
    LinkedGame(bool isServer, std::string playerName, std::string host, int port);

    // Opens the game window: the start of the game in its role.
    void Start();
    void MovePointer(float y);
    // The window's close button; true when the window closed.
    bool RequestWindowClose();
    // The player presses Ok on the open message box.
    void CloseMessageBox();

    GameSettings settings;
    Game game{settings, *this};
    SocketControl tcp;

    std::vector<std::string> sent;
    std::vector<std::string> captions;
    std::vector<std::string> messageBoxes;  // "title|text"
    bool ended = false;
    bool returnedToSetup = false;

    void SendIfConnected(std::string_view text) override;
    void CloseLink() override;
    void StartListening(std::int32_t port) override;
    void ConnectToHost(std::string_view host, std::int32_t port) override;
    void SetCaption(std::string_view caption) override;
    void ShowGameWindow() override {}
    void ShowMessage(std::string_view title, std::string_view text) override;
    void EndProgram() override;
    void ReturnToSetup() override;

  private:
    void RunPassAndWait();

    QTimer passTimer_;
};

// The milliseconds of the monotonic clock.
Millis NowMs();

// A port on which nothing listens at the moment.
int FreePort();
