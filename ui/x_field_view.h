// SPDX-License-Identifier: MIT
// The field drawn straight on the game window's X window, through an X connection of the
// window's own: each changed rectangle is filled black and its white pieces are filled over it,
// one request per colour and one write to the server per tick. Qt's painter, its backing store
// and their copy of the window to the server cost several times as much for the same pixels.
// Only the lines, the paddles and the ball are drawn here; text stays with Qt.
#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "ui/field_view.h"

struct xcb_connection_t;
struct xcb_rectangle_t;

class XFieldView : public QObject, public FieldView {
  public:
    // The view of a shown window on Qt's X platform at a whole number of device pixels per
    // pixel, or nothing where it cannot draw on the window (another platform, a window scaled by
    // a fraction, no X server to connect to), and Qt's painter must serve.
    static std::unique_ptr<XFieldView> Open(QWidget& window);
    ~XFieldView() override;

    XFieldView(const XFieldView&) = delete;
    XFieldView& operator=(const XFieldView&) = delete;

    // Draws the lines, the paddles and the ball within the changed rectangles, and puts back
    // the kept picture of each still area that they meet; the rectangles must hold no other text.
    void ShowChanged(const ShapePixels& shapes, const ChangedRects& changed) override;

    // Keeps this picture of what lies still in an area of the field (a score and the lines
    // through it, in the window's device pixels and in Qt's RGB32 format), to be put back
    // wherever a changed rectangle meets the area, until another picture of the same area comes.
    // False when the X server takes no picture in that format for this window: then the area
    // must be left to Qt's painter.
    bool KeepStill(const QRect& area, const QImage& picture);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    XFieldView(QWidget& window, xcb_connection_t* connection, int ratio, std::uint8_t depth,
               bool takesRgb32, std::uint32_t blackGc, std::uint32_t whiteGc);

    // An area's picture, kept on the X server.
    struct Still {
        QRect area;
        std::uint32_t pixmap;
    };
    // A part of a kept picture to copy onto the window.
    struct StillPart {
        std::uint32_t pixmap;
        QRect part;
        QPoint inPicture;
    };

    // The disc's rectangles for a ball's box of this size, worked out the first time.
    const std::vector<QRect>& DiscOfSize(QSize size);

    QWidget& window_;
    xcb_connection_t* connection_;
    // Device pixels along each side of one of the field's pixels.
    int ratio_;
    std::uint8_t depth_;
    // The window's pixels are laid out as a QImage's RGB32, so pictures go over as they are.
    bool takesRgb32_;
    std::uint32_t blackGc_;
    std::uint32_t whiteGc_;
    // Fills were sent that the server may not have carried out yet.
    bool drawnSinceSync_ = false;
    std::vector<std::pair<QSize, std::vector<QRect>>> discs_;
    // Kept from tick to tick so that a tick allocates nothing.
    std::vector<xcb_rectangle_t> blackFills_;
    // As many as a tick can fill, so that each is set in place; the first whiteFillCount_ count.
    std::vector<xcb_rectangle_t> whiteFills_;
    std::size_t whiteFillCount_ = 0;
    std::vector<Still> stills_;
    std::vector<StillPart> stillParts_;
};
