// SPDX-License-Identifier: MIT
// Where the game windows of the copies of the game on this desktop are, so that a second copy's
// game window opens beside the first rather than over it. Each copy keeps a small record of its
// game window's place, frame included, in the user's runtime folder while the window is shown;
// a copy about to show its window reads the others' records. Records rather than the window
// system: an X window manager tells its windows' places only to clients that ask each window in
// turn, and under Wayland no client learns another's place at all, while a record serves every X
// desktop alike and XWayland, where the game runs on a Wayland desktop that offers it.
#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <optional>
#include <vector>

class QWidget;

// The gap left between two game windows side by side.
constexpr int WindowGapPx = 8;

// Where a window whose frame has this size goes, its frame's top left, beside the first of the
// others' frames that leaves it room: to its right, else to its left, else below, else above,
// wholly within the area and over none of the others. Nothing where none leaves room.
std::optional<QPoint> PlaceBeside(const std::vector<QRect>& others, QSize frame, QRect area);

class WindowPlaces : public QObject {
  public:
    // Keeps the window's record in the folder, the user's runtime folder unless a test names
    // another; with no folder nothing is kept or read.
    explicit WindowPlaces(QWidget& window, QString folder = RuntimeFolder());
    ~WindowPlaces() override;
    WindowPlaces(const WindowPlaces&) = delete;
    WindowPlaces& operator=(const WindowPlaces&) = delete;

    // Before the window is first shown: moves it beside the game window of another copy that is
    // still running, where both fit on the screen.
    void PlaceBesideOtherCopies();

    static QString RuntimeFolder();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // A game window's frame, and the window inside it, on the screen.
    struct Place {
        QRect frame;
        QRect inside;
    };
    // The places of the other running copies' game windows, as their records say.
    std::vector<Place> OtherCopiesPlaces() const;
    void WriteRecord();
    void RemoveRecord();

    QWidget& window_;
    QString folder_;
    QString recordPath_;
};
