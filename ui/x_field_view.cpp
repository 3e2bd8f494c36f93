// SPDX-License-Identifier: MIT
// Drawing the field's pieces with X fills on the game window.
#include "ui/x_field_view.h"

#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QWindow>
#include <algorithm>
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

// Whether the window's pixels lie in memory as a QImage's RGB32 does (32 bits each, blue in the
// lowest byte, lowest byte first), so that a picture painted by Qt can be sent to it as it is.
bool TakesRgb32(xcb_connection_t* connection, xcb_window_t window, const xcb_screen_t& screen,
                std::uint8_t depth) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    bool thirtyTwoBits = false;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem;
         xcb_format_next(&formats)) {
        if (formats.data->depth == depth) {
            thirtyTwoBits = formats.data->bits_per_pixel == 32 && formats.data->scanline_pad == 32;
        }
    }
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr);
    if (!attributes) return false;
    const xcb_visualid_t visual = attributes->visual;
    free(attributes);
    for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem;
         xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id != visual) continue;
            return thirtyTwoBits && visuals.data->red_mask == 0xff0000 &&
                   visuals.data->green_mask == 0x00ff00 && visuals.data->blue_mask == 0x0000ff;
        }
    }
    return false;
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
    // Asked now, so that a score's first picture waits for no answer in the middle of a tick.
    xcb_prefetch_maximum_request_length(connection);
    qCInfo(lcPainting) << "painting the field through X";
    return std::unique_ptr<XFieldView>(new XFieldView(
        window, connection, static_cast<int>(ratio), depth,
        TakesRgb32(connection, xWindow, *screen, depth), fillWith(screen->black_pixel),
        fillWith(screen->white_pixel)));
}

XFieldView::XFieldView(QWidget& window, xcb_connection_t* connection, int ratio,
                       std::uint8_t depth, bool takesRgb32, std::uint32_t blackGc,
                       std::uint32_t whiteGc)
    : window_(window),
      connection_(connection),
      ratio_(ratio),
      depth_(depth),
      takesRgb32_(takesRgb32),
      blackGc_(blackGc),
      whiteGc_(whiteGc) {
    // Qt's backing store no longer holds what the window shows, so when the system asks for
    // the window's pixels again (the window mapped, uncovered) Qt must paint the field afresh
    // rather than copy its stale pixels to the window.
    window.windowHandle()->installEventFilter(this);
    window.installEventFilter(this);
}

XFieldView::~XFieldView() {
    for (const Still& still : stills_) xcb_free_pixmap(connection_, still.pixmap);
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

void XFieldView::ShowChanged(const ShapePixels& shapes, const ChangedRects& changed) {
    if (xcb_connection_has_error(connection_)) {
        window_.repaint(changed.Region());
        return;
    }
    blackFills_.clear();
    whiteFillCount_ = 0;
    stillParts_.clear();
    const QRect& ball = shapes.ball;
    const std::vector<QRect>& disc = DiscOfSize(ball.size());
    auto cut = [this](const QRect& piece, const QRect& area) {
        const QRect part = Overlap(piece, area);
        if (!part.isEmpty()) whiteFills_[whiteFillCount_++] = ToX(part, ratio_);
    };
    for (const QRect& changedArea : changed) {
        // A shape far outside the field is kept within what an X rectangle can hold.
        const QRect area = Overlap(changedArea, FieldArea);
        if (area.isEmpty()) continue;
        blackFills_.push_back(ToX(area, ratio_));
        for (const Still& still : stills_) {
            const QRect part = Overlap(area, still.area);
            if (!part.isEmpty()) {
                stillParts_.push_back({still.pixmap, part, part.topLeft() - still.area.topLeft()});
            }
        }
        for (const QRect& line : FieldLines) cut(line, area);
        for (const QRect& paddle : shapes.paddles) cut(paddle, area);
        if (Overlap(ball, area).isEmpty()) continue;
        for (const QRect& span : disc) cut(span.translated(ball.topLeft()), area);
    }
    if (blackFills_.empty()) return;
    // The window's id stays the same while it is shown, but Qt may make it anew.
    const auto xWindow = static_cast<xcb_window_t>(window_.internalWinId());
    if (xWindow == 0) return;
    xcb_poly_fill_rectangle(connection_, xWindow, blackGc_,
                            static_cast<std::uint32_t>(blackFills_.size()), blackFills_.data());
    // The still pictures go over the black and under the moving shapes, as Qt paints them.
    for (const StillPart& still : stillParts_) {
        const xcb_rectangle_t to = ToX(still.part, ratio_);
        xcb_copy_area(connection_, still.pixmap, xWindow, blackGc_,
                      static_cast<std::int16_t>(still.inPicture.x() * ratio_),
                      static_cast<std::int16_t>(still.inPicture.y() * ratio_), to.x, to.y,
                      to.width, to.height);
    }
    if (whiteFillCount_ > 0) {
        xcb_poly_fill_rectangle(connection_, xWindow, whiteGc_,
                                static_cast<std::uint32_t>(whiteFillCount_), whiteFills_.data());
    }
    xcb_flush(connection_);
    drawnSinceSync_ = true;
}

bool XFieldView::KeepStill(const QRect& area, const QImage& picture) {
    const xcb_rectangle_t size = ToX(area, ratio_);
    const auto bytes = static_cast<std::uint32_t>(picture.sizeInBytes());
    // A picture sent in one request, with room for the request's own header.
    const bool fitsOneRequest = bytes / 4 + 8 <= xcb_get_maximum_request_length(connection_);
    if (!takesRgb32_ || xcb_connection_has_error(connection_) ||
        picture.format() != QImage::Format_RGB32 || picture.width() != size.width ||
        picture.height() != size.height || !fitsOneRequest) {
        return false;
    }
    auto kept = std::find_if(stills_.begin(), stills_.end(),
                             [&area](const Still& still) { return still.area == area; });
    if (kept == stills_.end()) {
        const xcb_pixmap_t pixmap = xcb_generate_id(connection_);
        xcb_create_pixmap(connection_, depth_, pixmap,
                          static_cast<xcb_window_t>(window_.internalWinId()), size.width,
                          size.height);
        kept = stills_.insert(stills_.end(), {area, pixmap});
    }
    xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, kept->pixmap, blackGc_, size.width,
                  size.height, 0, 0, 0, depth_, bytes, picture.constBits());
    return true;
}

const std::vector<QRect>& XFieldView::DiscOfSize(QSize size) {
    for (const auto& [discSize, spans] : discs_) {
        if (discSize == size) return spans;
    }
    const std::vector<QRect>& spans = discs_.emplace_back(size, DiscSpans(size)).second;
    // Room for the most white pieces that a tick can cut: every line, both paddles and every
    // span of the disc within each changed rectangle.
    const std::size_t most = ChangedRects::Most * (std::size(FieldLines) + 2 + spans.size());
    if (whiteFills_.size() < most) whiteFills_.resize(most);
    return spans;
}
