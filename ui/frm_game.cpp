// SPDX-License-Identifier: MIT
// The game window's look and the input that it reports.
#include "frm_game.h"

#include <QCloseEvent>
#include <QMouseEvent>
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

// A disc that fills its box exactly: each row is lit where the pixels' centres lie within the
// circle. Qt's own unsmoothed ellipse comes out a row short at the top.
void PaintDisc(QPainter& painter, const QRect& box, const QColor& color) {
    const double radius = box.width() / 2.0;
    for (int row = 0; row < box.height(); ++row) {
        const double dy = row + 0.5 - box.height() / 2.0;
        const double halfSpan = std::sqrt(std::max(0.0, radius * radius - dy * dy));
        const int first = static_cast<int>(std::ceil(radius - halfSpan - 0.5));
        const int last = static_cast<int>(std::floor(radius + halfSpan - 0.5));
        if (first <= last) {
            painter.fillRect(box.left() + first, box.top() + row, last - first + 1, 1, color);
        }
    }
}

// White text on black: the centre line, which runs through it, is left out behind the text so
// that it cannot be read as part of an address; the rest of the field stays as it is.
void PaintNote(QPainter& painter, const QString& text) {
    if (text.isEmpty()) return;
    constexpr int flags = Qt::AlignHCenter | Qt::AlignTop;
    painter.fillRect(
        painter.boundingRect(NoteArea, flags, text).adjusted(-NoteMargin, 0, NoteMargin, 0),
        Qt::black);
    painter.setPen(Qt::white);
    painter.drawText(NoteArea, flags, text);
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
}

void frmGame::ShowField(const Playfield& field) {
    auto showShape = [this](const Shape& before, const Shape& after) {
        if (PixelsOf(before) != PixelsOf(after)) update(PixelsOf(before) | PixelsOf(after));
    };
    showShape(shown_.ball, field.ball);
    showShape(shown_.paddle[0], field.paddle[0]);
    showShape(shown_.paddle[1], field.paddle[1]);
    if (shown_.lblServerScore != field.lblServerScore) update(ServerScoreArea);
    if (shown_.lblConScore != field.lblConScore) update(ConScoreArea);
    shown_ = field;
}

void frmGame::ShowNote(const QStringList& lines) {
    if (lines == note_) return;
    note_ = lines;
    update(NoteArea);
}

void frmGame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    for (const QRect& line : FieldLines) painter.fillRect(line, Qt::white);

    PaintNote(painter, note_.join('\n'));

    painter.setPen(Qt::white);
    painter.drawText(ServerScoreArea, Qt::AlignLeft | Qt::AlignTop,
                     FromUtf8(shown_.lblServerScore));
    painter.drawText(ConScoreArea, Qt::AlignRight | Qt::AlignTop, FromUtf8(shown_.lblConScore));

    for (const Shape& paddle : shown_.paddle) painter.fillRect(PixelsOf(paddle), Qt::white);
    PaintDisc(painter, PixelsOf(shown_.ball), Qt::white);
}

void frmGame::mouseMoveEvent(QMouseEvent* event) {
    emit pointerMoved(static_cast<float>(event->position().y()));
}

// The window never closes itself: the game decides, and hides it when the program ends.
void frmGame::closeEvent(QCloseEvent* event) {
    event->ignore();
    emit closeRequested();
}
