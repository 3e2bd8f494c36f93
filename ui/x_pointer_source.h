// SPDX-License-Identifier: MIT
// The pointer's place over the game window read from the X server on a connection of the game's
// own, at the tick. Qt's connection is read by a thread that wakes the game's thread for every
// event it brings; this connection is watched by nobody, so a move wakes no thread, and the tick
// takes whatever moves came since the last tick in one read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "ui/pointer_source.h"

class frmGame;

struct xcb_connection_t;
class QWidget;

class XPointerSource : public PointerSource {
  public:
    // A source for the window on a connection of its own to the X server that Qt uses, or
    // nothing if that server cannot be reached.
    static std::unique_ptr<XPointerSource> Open(const QWidget& window);
    ~XPointerSource() override;
    XPointerSource(const XPointerSource&) = delete;
    XPointerSource& operator=(const XPointerSource&) = delete;

    std::optional<float> TakeLastMove() override;

  private:
    XPointerSource(const QWidget& window, xcb_connection_t* connection);
    // Lays the input window over the game window once Qt has made the game window's X window,
    // and again should Qt make it anew.
    void CoverWindow();
    // The height of the last move that the X server sent, in the screen's pixels.
    std::optional<std::int16_t> ReadLastMove();

    const QWidget& window_;
    xcb_connection_t* connection_;
    std::uint32_t covered_ = 0;      // Qt's X window of the game window, once covered
    std::uint32_t inputWindow_ = 0;  // this connection's window over it
};
