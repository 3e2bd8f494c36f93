// SPDX-License-Identifier: MIT
// Laying out a window of fixed rectangles, drawn for one font, in whatever font it shows.
#pragma once

#include <QRect>
#include <QSize>
#include <initializer_list>
#include <utility>
#include <vector>

class QWidget;

// In the font the rectangles were drawn for, or a smaller one, every control keeps its rectangle;
// in a larger font every rectangle grows by one ratio, the least at which each line of text has
// room, so that controls that were apart stay apart. Wrapped texts take the height their lines
// need, and the window grows to hold what is in it.
class FontScaledLayout {
  public:
    // While none of the columns' controls is shown, the window ends at heightAbove of the
    // drawing, so that it keeps no empty band where they would be.
    FontScaledLayout(QWidget& window, QSize design, int heightAbove);

    // A control whose rectangle only grows with the window.
    void Place(QWidget& control, QRect design);
    // A control with one line of text, which has `room` pixels of the drawing's width, from its
    // left edge to its neighbour's; in a larger font it takes that room, and more if its text
    // needs it.
    void PlaceText(QWidget& control, QRect design, int room);
    // Controls one under another, the last of them at the window's bottom: each wrapped text
    // takes the height its lines need at its width and moves those below it down by as much.
    void PlaceColumn(std::initializer_list<std::pair<QWidget*, QRect>> controls);

    // Lays out every control in the font that the window has now, and fixes the window's size.
    void LayOut();

  private:
    struct Placed {
        QWidget* control;
        QRect design;
    };
    struct Text {
        QWidget* control;
        int left;
        int room;
    };

    double ScaleForFont() const;

    QWidget& window_;
    QSize design_;
    int heightAbove_;
    std::vector<Placed> placed_;
    std::vector<Text> texts_;
    std::vector<std::vector<Placed>> columns_;
};
