// SPDX-License-Identifier: MIT
// Painting the field, the scores and the waiting note with Qt's painter.
#include "ui/qt_field_view.h"

#include <algorithm>

#include "ui/fitted_note.h"

namespace {

// A white disc that fills a box of this size exactly, transparent round it.
QImage DiscImage(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (const QRect& span : DiscSpans(size)) {
        for (int row = span.top(); row <= span.bottom(); ++row) {
            auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(row));
            std::fill(pixels + span.left(), pixels + span.right() + 1, qRgb(255, 255, 255));
        }
    }
    return image;
}

// White text on black: the centre line, which runs through it, is left out behind the text so
// that it cannot be read as part of an address; the rest of the field stays as it is. Nothing is
// done when the note lies outside the area being painted.
void PaintNote(QPainter& painter, const QRect& painted, const FieldPicture& picture) {
    if (picture.note.empty()) return;
    // Fitted in the font it is painted in, so that a change of font fits it anew. Every line is
    // as wide as the area at most, so its black stays between the paddles.
    const std::vector<QStringList> pages =
        NotePages(picture.note, painter.fontMetrics(), picture.notice);
    const QString text =
        pages[static_cast<std::size_t>(picture.notePage) % pages.size()].join('\n');
    constexpr int flags = Qt::AlignHCenter | Qt::AlignTop;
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

// Everything that does not move, as it lies within one rectangle of the field.
void PaintStillArea(QPainter& painter, const QRect& area, const FieldPicture& picture) {
    painter.fillRect(area, Qt::black);
    for (const QRect& line : FieldLines) {
        if (line.intersects(area)) painter.fillRect(line & area, Qt::white);
    }

    PaintNote(painter, area, picture);

    painter.setPen(Qt::white);
    PaintScore(painter, area, picture.scores.server, Qt::AlignLeft, picture.serverScore);
    PaintScore(painter, area, picture.scores.con, Qt::AlignRight, picture.conScore);
}

}  // namespace

QImage PaintedStill(const QRect& area, qreal ratio, const QFont& font,
                    const FieldPicture& picture) {
    QImage image(area.size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    painter.setFont(font);
    painter.translate(-area.topLeft());
    painter.setClipRect(area);
    PaintStillArea(painter, area, picture);
    return image;
}

void QtFieldView::ShowChanged(const ShapePixels&, const ChangedRects& changed) {
    // Painted now, at the tick, rather than through a posted update request, which would wake
    // the event loop once more for every tick.
    window_.repaint(changed.Region());
}

// Only the area being painted is filled and drawn: a tick that moves the ball a little touches
// one small rectangle, not the whole field. Within each rectangle every piece is drawn over the
// ones before as it was when the whole field was painted, so the pixels come out the same.
void QtFieldView::Paint(QPainter& painter, const QRegion& region, const FieldPicture& picture) {
    for (const QRect& area : region) {
        // Drawing within one rectangle takes the painter's quick way; within a region of several
        // it clips every row.
        painter.setClipRect(area);
        PaintArea(painter, area, picture);
    }
}

void QtFieldView::PaintArea(QPainter& painter, const QRect& area, const FieldPicture& picture) {
    PaintStillArea(painter, area, picture);
    for (const Shape& paddle : picture.field.paddle) {
        const QRect box = PixelsOf(paddle);
        if (area.intersects(box)) painter.fillRect(box & area, Qt::white);
    }
    const QRect box = PixelsOf(picture.field.ball);
    if (area.intersects(box)) painter.drawImage(box.topLeft(), DiscOfSize(box.size()));
}

// The ball's box is 13 or 14 pixels wide and high as it stands on whole pixels or between them,
// so a few images serve every place; each is drawn in one call rather than row by row.
const QImage& QtFieldView::DiscOfSize(QSize size) {
    for (const auto& [discSize, image] : discs_) {
        if (discSize == size) return image;
    }
    return discs_.emplace_back(size, DiscImage(size)).second;
}
