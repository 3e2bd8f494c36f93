// SPDX-License-Identifier: MIT
// Reading the pointer's moves over the game window from the game's own X connection.
#include "ui/x_pointer_source.h"

#include <xcb/xcb.h>

#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <limits>

#include "ui/x_display.h"

namespace {

// libxcb reads at most 4 KiB at a time, 128 events: a read that brought half as many may have
// left more behind, as after a long time unread, and only the last of them counts.
constexpr int ReadAgainAfter = 64;

}  // namespace

std::unique_ptr<XPointerSource> XPointerSource::Open(const QWidget& window) {
    xcb_connection_t* connection = ConnectToQtsDisplay();
    if (connection == nullptr) return nullptr;
    return std::unique_ptr<XPointerSource>(new XPointerSource(window, connection));
}

XPointerSource::XPointerSource(const QWidget& window, xcb_connection_t* connection)
    : window_(window), connection_(connection) {}

// The X server destroys the input window with the connection.
XPointerSource::~XPointerSource() { xcb_disconnect(connection_); }

// Qt's own connection asks for the pointer's moves over the game window too, and every client
// that asks for them on a window gets them. A window of this connection's, invisible and as large
// as X allows, laid over the game window, takes them instead: the X server hands a move to the
// clients that asked for it on the deepest window under the pointer and to nobody beyond it.
// Clicks, which it does not ask for, go on to the game window as before, and the game window's
// cursor shows through.
void XPointerSource::CoverWindow() {
    const auto gameWindow = static_cast<xcb_window_t>(window_.internalWinId());
    if (gameWindow == 0 || gameWindow == covered_) return;
    if (inputWindow_ != 0) xcb_destroy_window(connection_, inputWindow_);
    inputWindow_ = xcb_generate_id(connection_);
    const std::uint32_t eventMask = XCB_EVENT_MASK_POINTER_MOTION;
    constexpr auto Largest = std::numeric_limits<std::uint16_t>::max();
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, inputWindow_, gameWindow, 0, 0, Largest,
                      Largest, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_EVENT_MASK, &eventMask);
    xcb_map_window(connection_, inputWindow_);
    xcb_flush(connection_);
    covered_ = gameWindow;
}

std::optional<std::int16_t> XPointerSource::ReadLastMove() {
    std::optional<std::int16_t> y;
    int batch = ReadAgainAfter;
    while (batch >= ReadAgainAfter) {
        batch = 0;
        // One read of the socket, then the events that it brought; the read does not wait.
        for (xcb_generic_event_t* event = xcb_poll_for_event(connection_); event != nullptr;
             event = xcb_poll_for_queued_event(connection_)) {
            ++batch;
            // The top bit only says that another client sent the event.
            if ((event->response_type & 0x7f) == XCB_MOTION_NOTIFY) {
                const auto* motion = reinterpret_cast<const xcb_motion_notify_event_t*>(event);
                if (motion->event == inputWindow_) y = motion->event_y;
            }
            std::free(event);
        }
    }
    return y;
}

std::optional<float> XPointerSource::TakeLastMove() {
    CoverWindow();
    const std::optional<std::int16_t> y = ReadLastMove();
    if (!y) return std::nullopt;
    // The X server counts in the screen's pixels, the window in its own, which Qt may scale. The
    // window's own ratio is asked for: the widget's takes it through several calls at each tick.
    const QWindow* shown = window_.windowHandle();
    const qreal ratio = shown ? shown->devicePixelRatio() : window_.devicePixelRatioF();
    return static_cast<float>(*y / ratio);
}
