// The game window: a fixed black field on which the game is played. It paints the playfield
// model, forwards the mouse and the close request to the game, and owns the game, the socket
// control and the tick timer; it decides nothing itself.
#pragma once

#include <QWidget>

#include "game.h"
#include "game_ports.h"
#include "socket_control.h"
#include "tick_timer.h"

class frmGame : public QWidget, public GamePorts {
    Q_OBJECT

  public:
    explicit frmGame(GameSettings& settings, QWidget* parent = nullptr);

    // The window's Load event: starts the game, which shows this window.
    void Load();

    const Game& game() const { return game_; }
    SocketControl::LinkState tcpState() const { return tcp_.State(); }

    void SendIfConnected(std::string_view text) override;
    void CloseLink() override;
    void StartListening(std::int32_t port) override;
    void ConnectToHost(std::string_view host, std::int32_t port) override;
    void SetCaption(std::string_view caption) override;
    void ShowGameWindow() override;
    void ShowMessage(std::string_view title, std::string_view text) override;
    void EndProgram() override;
    void ReturnToSetup() override;

  signals:
    // The game could not start; the setup window is to come back.
    void setupWanted();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void RunPassAndWait();
    void ConnectLinkEvents();
    // Repaints only what changed since the last time the window was brought up to date.
    void ShowChanges();

    Game game_;
    SocketControl tcp_;
    TickTimer tickTimer_;
    Playfield shown_;
};
