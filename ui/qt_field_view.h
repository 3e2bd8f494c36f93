// SPDX-License-Identifier: MIT
// The field painted through Qt's painter, as a widget paints itself: on every platform, at any
// device pixel ratio, and whenever the system asks for the window's pixels again.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QStaticText>
#include <QStringList>
#include <QWidget>
#include <utility>
#include <vector>

#include "core/playfield.h"
#include "ui/field_layout.h"
#include "ui/field_view.h"
#include "ui/waiting_lines.h"

// All that the game window shows, as it was last shown.
struct FieldPicture {
    const Playfield& field;
    const QStaticText& serverScore;
    const QStaticText& conScore;
    const WaitingLines& note;
    // Where the scores stand in the window's font.
    const ScoreAreas& scores;
    // Which of the note's pages is shown, counted on from the first page round to it again.
    int notePage = 0;
    // A line shown before the note for a while, empty for none.
    const QString& notice;
};

// What lies still within an area of the window (the black, the lines, the note and the scores;
// no paddle or ball), painted as the window paints it at this many device pixels per pixel, in
// the font that the window paints its text in.
QImage PaintedStill(const QRect& area, qreal ratio, const QFont& font, const FieldPicture& picture);

class QtFieldView : public FieldView {
  public:
    explicit QtFieldView(QWidget& window) : window_(window) {}

    // Has the window repaint the changed rectangles at once, through its paint event.
    void ShowChanged(const ShapePixels& shapes, const ChangedRects& changed) override;

    // Paints what lies within the region of the window, as its paint event asks.
    void Paint(QPainter& painter, const QRegion& region, const FieldPicture& picture);

  private:
    // Paints what lies within one rectangle of the field.
    void PaintArea(QPainter& painter, const QRect& area, const FieldPicture& picture);
    // The ball's image for a box of this size, made the first time that it is needed.
    const QImage& DiscOfSize(QSize size);

    QWidget& window_;
    std::vector<std::pair<QSize, QImage>> discs_;
};
