// SPDX-License-Identifier: MIT
// Drawing the field's pieces with X fills on the game window.
#include "ui/x_field_view.h"

#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QWindow>
#include <cmath>
#include <cstdlib>

#include "ui/field_layout.h"
#include "ui/x_display.h"

namespace {

// Which way the field is painted, and why not through X when it is not; off unless asked for
// (QT_LOGGING_RULES="bixo.painting.info=true").
Q_LOGGING_CATEGORY(lcPainting, "bixo.painting", QtWarningMsg)

// Screens scale by 2 or 3 at most; the field at 3 is 927 device pixels wide, well within what an
// X rectangle holds.
constexpr int MostDevicePixelRatio = 3;

// The screen whose root window is this one, or nothing.
const xcb_screen_t* ScreenOfRoot(xcb_connection_t* connection, xcb_window_t root) {
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem;
         xcb_screen_next(&screens)) {
        if (screens.data->root == root) return screens.data;
    }
    return nullptr;
}

// The window's depth and the screen that it is on, if this connection sees the window.
std::pair<std::uint8_t, const xcb_screen_t*> DepthAndScreen(xcb_connection_t* connection,
                                                            xcb_window_t window) {
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (!geometry) return {0, nullptr};
    const std::pair<std::uint8_t, const xcb_screen_t*> found{
        geometry->depth, ScreenOfRoot(connection, geometry->root)};
    free(geometry);
    return found;
}

// A rectangle of the field in the window's device pixels, each pixel being ratio by ratio of them.
xcb_rectangle_t ToX(const QRect& rect, int ratio) {
    return {static_cast<std::int16_t>(rect.x() * ratio),
            static_cast<std::int16_t>(rect.y() * ratio),
            static_cast<std::uint16_t>(rect.width() * ratio),
            static_cast<std::uint16_t>(rect.height() * ratio)};
}

}  // namespace

std::unique_ptr<XFieldView> XFieldView::Open(QWidget& window) {
    if (QGuiApplication::platformName() != "xcb") return nullptr;
    // A pixel of the field that covers whole device pixels is filled as they are; one that
    // covers parts of them is left to Qt's painter, which shades the parts.
    const qreal ratio = window.devicePixelRatioF();
    if (ratio != std::round(ratio) || ratio < 1 || ratio > MostDevicePixelRatio) {
        qCInfo(lcPainting) << "painting the field through Qt: the window is scaled by a fraction";
        return nullptr;
    }
    // A connection of the view's own: Qt's is Qt's to order and flush, and its reader thread
    // holds the connection's lock while it waits for events.
    xcb_connection_t* connection = ConnectToQtsDisplay();
    if (connection == nullptr) {
        qCInfo(lcPainting) << "painting the field through Qt: no X connection of its own";
        return nullptr;
    }
    const auto xWindow = static_cast<xcb_window_t>(window.winId());
    const auto [depth, screen] = DepthAndScreen(connection, xWindow);
    // Black and white are the screen's own pixels only for a window of the screen's depth.
    if (!screen || depth != screen->root_depth) {
        qCInfo(lcPainting) << "painting the field through Qt: the X window is not on this"
                              " display or not of its screen's depth";
        xcb_disconnect(connection);
        return nullptr;
    }
    // One context per colour, so that a tick sends its fills and nothing else.
    auto fillWith = [connection, xWindow](std::uint32_t pixel) {
        const xcb_gcontext_t gc = xcb_generate_id(connection);
        const std::uint32_t values[] = {pixel, 0};
        xcb_create_gc(connection, gc, xWindow, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES,
                      values);
        return gc;
    };
    qCInfo(lcPainting) << "painting the field through X";
    return std::unique_ptr<XFieldView>(new XFieldView(window, connection, static_cast<int>(ratio),
                                                      fillWith(screen->black_pixel),
                                                      fillWith(screen->white_pixel)));
}

XFieldView::XFieldView(QWidget& window, xcb_connection_t* connection, int ratio,
                       std::uint32_t blackGc, std::uint32_t whiteGc)
    : window_(window),
      connection_(connection),
      ratio_(ratio),
      blackGc_(blackGc),
      whiteGc_(whiteGc) {
    // Qt's backing store no longer holds what the window shows, so when the system asks for
    // the window's pixels again (the window mapped, uncovered) Qt must paint the field afresh
    // rather than copy its stale pixels to the window.
    window.windowHandle()->installEventFilter(this);
    window.installEventFilter(this);
}

XFieldView::~XFieldView() {
    xcb_free_gc(connection_, blackGc_);
    xcb_free_gc(connection_, whiteGc_);
    xcb_disconnect(connection_);
}

bool XFieldView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_) {
        // The server may take two connections' requests in either order, so before Qt paints
        // over what the fills drew (the note comes at the tick after the field), the fills must
        // have been carried out. That takes a round trip, but Qt paints seldom during play.
        if (event->type() == QEvent::Paint && drawnSinceSync_) {
            free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
            drawnSinceSync_ = false;
        }
    } else if (event->type() == QEvent::Expose) {
        window_.update();
    }
    return false;
}

void XFieldView::ShowChanged(const Playfield& field, const ChangedRects& changed) {
    if (xcb_connection_has_error(connection_)) {
        window_.repaint(changed.Region());
        return;
    }
    blackFills_.clear();
    whiteFills_.clear();
    const QRect paddles[] = {PixelsOf(field.paddle[0]), PixelsOf(field.paddle[1])};
    const QRect ball = PixelsOf(field.ball);
    const std::vector<QRect>& disc = DiscOfSize(ball.size());
    auto cut = [this](const QRect& piece, const QRect& area) {
        if (piece.intersects(area)) whiteFills_.push_back(ToX(piece & area, ratio_));
    };
    for (const QRect& changedArea : changed) {
        // A shape far outside the field is kept within what an X rectangle can hold.
        const QRect area = changedArea & FieldArea;
        if (area.isEmpty()) continue;
        blackFills_.push_back(ToX(area, ratio_));
        for (const QRect& line : FieldLines) cut(line, area);
        for (const QRect& paddle : paddles) cut(paddle, area);
        if (!ball.intersects(area)) continue;
        for (const QRect& span : disc) cut(span.translated(ball.topLeft()), area);
    }
    if (blackFills_.empty()) return;
    // The window's id stays the same while it is shown, but Qt may make it anew.
    const auto xWindow = static_cast<xcb_window_t>(window_.internalWinId());
    if (xWindow == 0) return;
    xcb_poly_fill_rectangle(connection_, xWindow, blackGc_,
                            static_cast<std::uint32_t>(blackFills_.size()), blackFills_.data());
    if (!whiteFills_.empty()) {
        xcb_poly_fill_rectangle(connection_, xWindow, whiteGc_,
                                static_cast<std::uint32_t>(whiteFills_.size()), whiteFills_.data());
    }
    xcb_flush(connection_);
    drawnSinceSync_ = true;
}

const std::vector<QRect>& XFieldView::DiscOfSize(QSize size) {
    for (const auto& [discSize, spans] : discs_) {
        if (discSize == size) return spans;
    }
    return discs_.emplace_back(size, DiscSpans(size)).second;
}
