// SPDX-License-Identifier: MIT
// The game window's look and the input that it reports.
#include "ui/frm_game.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

constexpr QRect ServerScoreArea(100, 0, 53, 17);
constexpr QRect ConScoreArea(156, 0, 53, 17);
// Between the paddles and below the ball and the paddles where they stand before play, inside
// the frame.
constexpr QRect NoteArea(9, 123, 291, 89);
// Black on either side of the note's longest line.
constexpr int NoteMargin = 3;

// The white frame round the field and its centre line.
constexpr QRect FieldLines[] = {
    QRect(308, 0, 1, 213),  // right
    QRect(0, 0, 309, 1),    // top
    QRect(0, 0, 1, 213),    // left
    QRect(0, 212, 309, 1),  // bottom
    QRect(154, 0, 1, 213),  // centre
};

QRect PixelsOf(const Shape& shape) {
    return QRectF(shape.Left, shape.Top, shape.Width, shape.Height).toAlignedRect();
}

// A white disc that fills a box of this size exactly, transparent round it: each row is lit where
// the pixels' centres lie within the circle. Qt's own unsmoothed ellipse comes out a row short at
// the top.
QImage DiscImage(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const double radius = size.width() / 2.0;
    for (int row = 0; row < size.height(); ++row) {
        const double dy = row + 0.5 - size.height() / 2.0;
        const double halfSpan = std::sqrt(std::max(0.0, radius * radius - dy * dy));
        const int first = static_cast<int>(std::ceil(radius - halfSpan - 0.5));
        const int last = static_cast<int>(std::floor(radius + halfSpan - 0.5));
        if (first <= last) {
            auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(row));
            std::fill(pixels + first, pixels + last + 1, qRgb(255, 255, 255));
        }
    }
    return image;
}

// White text on black: the centre line, which runs through it, is left out behind the text so
// that it cannot be read as part of an address; the rest of the field stays as it is. Nothing is
// done when the note lies outside the area being painted.
void PaintNote(QPainter& painter, const QRect& painted, const QStringList& lines) {
    if (lines.isEmpty()) return;
    const QString text = lines.join('\n');
    constexpr int flags = Qt::AlignHCenter | Qt::AlignTop;
    // A line wider than the note's area has its black reach past the area's sides.
    const QRect behind =
        painter.boundingRect(NoteArea, flags, text).adjusted(-NoteMargin, 0, NoteMargin, 0);
    if (!painted.intersects(NoteArea | behind)) return;
    painter.fillRect(behind, Qt::black);
    painter.setPen(Qt::white);
    painter.drawText(NoteArea, flags, text);
}

// A score label in its area, aligned left or right and cut off at the area's edges, as Qt's
// drawText into a rectangle sets it.
void PaintScore(QPainter& painter, const QRect& painted, const QRect& area, Qt::Alignment align,
                const QStaticText& text) {
    if (!painted.intersects(area)) return;
    const QSizeF size = text.size();
    const qreal left = align & Qt::AlignRight ? area.x() + area.width() - size.width() : area.x();
    const QRectF bounds(QPointF(left, area.y()), size);
    const bool clip = !QRectF(area).contains(bounds);
    if (clip) {
        painter.save();
        painter.setClipRect(area, Qt::IntersectClip);
    }
    painter.drawStaticText(bounds.topLeft(), text);
    if (clip) painter.restore();
}

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

frmGame::frmGame(QWidget* parent)
    // Only the buttons named here, so that neither X11 window managers nor Wayland decorations
    // that read the flags offer to maximise a field of fixed size.
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
    setObjectName("frmGame");
    setWindowTitle("Form1");
    setFixedSize(static_cast<int>(FieldWidth), static_cast<int>(FieldHeight));
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    // Every pixel is painted, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The labels show their texts as they are, as drawText does.
    serverScore_.setTextFormat(Qt::PlainText);
    conScore_.setTextFormat(Qt::PlainText);
}

void frmGame::ShowField(const Playfield& field) {
    // A shape that moved a little repaints one rectangle over the place it left and the place it
    // took; one that jumped far repaints the two places on their own rather than all that lies
    // between them.
    QRegion changed;
    auto showShape = [&changed](const Shape& before, const Shape& after) {
        const QRect left = PixelsOf(before);
        const QRect taken = PixelsOf(after);
        if (left == taken) return;
        if (left.intersects(taken)) {
            changed += left.united(taken);
        } else {
            changed += left;
            changed += taken;
        }
    };
    showShape(shown_.ball, field.ball);
    showShape(shown_.paddle[0], field.paddle[0]);
    showShape(shown_.paddle[1], field.paddle[1]);
    if (shown_.lblServerScore != field.lblServerScore) {
        SetScoreText(serverScore_, field.lblServerScore);
        changed += ServerScoreArea;
    }
    if (shown_.lblConScore != field.lblConScore) {
        SetScoreText(conScore_, field.lblConScore);
        changed += ConScoreArea;
    }
    shown_ = field;
    // Painted now, at the tick, rather than through a posted update request, which would wake
    // the event loop once more for every tick.
    if (!changed.isEmpty()) repaint(changed);
}

void frmGame::SetScoreText(QStaticText& label, const std::string& text) {
    label.setText(FromUtf8(text));
    label.prepare(QTransform(), font());
}

// The ball's box is 13 or 14 pixels wide and high as it stands on whole pixels or between them,
// so a few images serve every place; each is drawn in one call rather than row by row.
const QImage& frmGame::DiscOfSize(QSize size) {
    for (const auto& [discSize, image] : discs_) {
        if (discSize == size) return image;
    }
    return discs_.emplace_back(size, DiscImage(size)).second;
}

void frmGame::ShowNote(const QStringList& lines) {
    if (lines == note_) return;
    note_ = lines;
    repaint(NoteArea);
}

// Only the area being painted is filled and drawn: a tick that moves the ball a little touches
// one small rectangle, not the whole field. Within each rectangle every piece is drawn over the
// ones before as it was when the whole field was painted, so the pixels come out the same.
void frmGame::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    for (const QRect& area : event->region()) {
        // Drawing within one rectangle takes the painter's quick way; within a region of several
        // it clips every row.
        painter.setClipRect(area);
        PaintArea(painter, area);
    }
}

void frmGame::PaintArea(QPainter& painter, const QRect& area) {
    painter.fillRect(area, Qt::black);
    for (const QRect& line : FieldLines) {
        if (line.intersects(area)) painter.fillRect(line & area, Qt::white);
    }

    PaintNote(painter, area, note_);

    painter.setPen(Qt::white);
    PaintScore(painter, area, ServerScoreArea, Qt::AlignLeft, serverScore_);
    PaintScore(painter, area, ConScoreArea, Qt::AlignRight, conScore_);

    for (const Shape& paddle : shown_.paddle) {
        const QRect box = PixelsOf(paddle);
        if (area.intersects(box)) painter.fillRect(box & area, Qt::white);
    }
    const QRect box = PixelsOf(shown_.ball);
    if (area.intersects(box)) painter.drawImage(box.topLeft(), DiscOfSize(box.size()));
}

void frmGame::mouseMoveEvent(QMouseEvent* event) {
    emit pointerMoved(static_cast<float>(event->position().y()));
}

// The window never closes itself: the game decides, and hides it when the program ends.
void frmGame::closeEvent(QCloseEvent* event) {
    event->ignore();
    emit closeRequested();
}
