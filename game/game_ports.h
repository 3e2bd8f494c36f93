// SPDX-License-Identifier: MIT
// What the game needs of the world outside it, one small interface per concern: the link to the
// other player, the game window, and the program's life. The program passes small adapters over
// the parts that serve each, the socket control, the game window and the program's own end;
// tests pass recording fakes, or watch the program's.
#pragma once

#include <cstdint>
#include <string_view>

// The link to the other player.
class LinkPort {
  public:
    virtual ~LinkPort() = default;

    // Sends the text to the other player only while the link is connected; otherwise does nothing.
    virtual void SendIfConnected(std::string_view text) = 0;
    // Sends a text that the next one of its kind replaces, as SendIfConnected does, but while
    // the link has not sent what it had, only the newest such text waits; the ones it replaced
    // are dropped.
    virtual void SendMoveIfRoom(std::string_view text) = 0;
    virtual void CloseLink() = 0;
    // Starts listening for one client and returns at once.
    virtual void StartListening(std::int32_t port) = 0;
    // Starts connecting and returns at once; the outcome comes back to the game loop.
    virtual void ConnectToHost(std::string_view host, std::int32_t port) = 0;
};

// The game window and the boxes over it.
class WindowPort {
  public:
    virtual ~WindowPort() = default;

    virtual void SetCaption(std::string_view caption) = 0;
    virtual void ShowGameWindow() = 0;
    // Opens a message box with an information icon and an Ok button and returns at once; the
    // game loop hears when the player has closed it. The detail, unless empty, goes beneath the
    // text in smaller words: what the system said went wrong.
    virtual void ShowMessage(std::string_view title, std::string_view text,
                             std::string_view detail) = 0;
};

// How the program goes on once this game is over.
class ProgramPort {
  public:
    virtual ~ProgramPort() = default;

    // Closes the windows and leaves the event loop; nothing of this game runs afterwards.
    virtual void EndProgram() = 0;
    // After the goodbye: lets what was sent reach the other player, closes the link once the
    // other side has closed or after a short wait, then ends the program as EndProgram does.
    // Returns at once; nothing of this game runs afterwards.
    virtual void EndProgramAfterGoodbye() = 0;
    // Closes the game window and shows the setup window again with what the player typed.
    virtual void ReturnToSetup() = 0;
};

struct GamePorts {
    LinkPort& link;
    WindowPort& window;
    ProgramPort& program;
};
