// SPDX-License-Identifier: MIT
// Opening the game's information boxes.
#include "ui/information_box.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSpacerItem>
#include <QTimer>
#include <QWindow>

namespace {

// Desktops draw window titles bold and often larger than the text inside windows.
constexpr int LeastTitlePixelSize = 15;
// Title bars centre the title and keep room for the close, maximise and minimise buttons on one
// side (about 80 pixels) and for the window's icon on the other; the centred title needs that
// room on both sides, or the desktop cuts it short.
constexpr int TitleBarRoom = 2 * 80;

// The narrowest box whose title bar still shows the whole title.
int WidthForTitle(const QString& title) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    if (QFontInfo(font).pixelSize() < LeastTitlePixelSize) font.setPixelSize(LeastTitlePixelSize);
    return QFontMetrics(font).horizontalAdvance(title) + TitleBarRoom;
}

// The box sizes itself from its layout's least width, so a row that is that wide keeps it so.
void KeepWideEnoughForTitle(QMessageBox& box) {
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(WidthForTitle(box.windowTitle()), 0, QSizePolicy::Minimum,
                                      QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
}

// Centres the box over its window, then moves it as little as needed to lie whole within the
// area of the window's screen that is free of panels: a window near an edge, or one that no
// window manager has placed, would otherwise leave part of the box, its button perhaps, off the
// screen.
void PlaceOverItsWindow(QMessageBox& box, const QWidget* window) {
    QRect place = box.frameGeometry();
    if (window) place.moveCenter(window->frameGeometry().center());
    const QScreen* screen = window ? window->screen() : box.screen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        if (place.right() > area.right()) place.moveRight(area.right());
        if (place.bottom() > area.bottom()) place.moveBottom(area.bottom());
        if (place.left() < area.left()) place.moveLeft(area.left());
        if (place.top() < area.top()) place.moveTop(area.top());
    }
    box.move(place.topLeft());
}

// Centres a box over its window once that window is on the screen. A box centres itself over its
// window when it is shown; a window that was only just shown has no place until the window
// manager gives it one, so the box opened before that lands near the screen's corner.
class CentreOnceExposed : public QObject {
  public:
    CentreOnceExposed(QMessageBox& box, QWidget& parent, QWindow& window)
        : QObject(&box), box_(box), window_(&window), parent_(&parent) {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The window takes in its expose first, so the box moves on the next turn.
        if (watched == window_ && event->type() == QEvent::Expose && window_->isExposed()) {
            window_->removeEventFilter(this);
            QTimer::singleShot(0, this, &CentreOnceExposed::Centre);
        }
        return false;
    }

  private:
    void Centre() {
        if (window_) PlaceOverItsWindow(box_, parent_);
        deleteLater();
    }

    QMessageBox& box_;
    QPointer<QWindow> window_;
    QPointer<QWidget> parent_;
};

// Shows the box, and moves it over its window should that window still be on its way to the
// screen. A Wayland compositor places every window itself and leaves the move undone; there the
// box's parent, which Qt passes on as the box's transient parent, is what tells the compositor
// whose box it is.
void ShowOverItsWindow(QMessageBox& box, QWidget* parent) {
    box.show();
    QWidget* window = parent ? parent->window() : nullptr;
    const bool windowShown = window && window->isVisible();
    PlaceOverItsWindow(box, windowShown ? window : nullptr);
    QWindow* handle = windowShown ? window->windowHandle() : nullptr;
    if (handle && !handle->isExposed()) new CentreOnceExposed(box, *window, *handle);
}

}  // namespace

QMessageBox* ShowInformationBox(QWidget* parent, const QString& title, const QString& text,
                                const QString& detail) {
    auto* box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    // Setting the informative text lays the box out anew, so the width comes after it.
    if (!detail.isEmpty()) box->setInformativeText(detail);
    KeepWideEnoughForTitle(*box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    ShowOverItsWindow(*box, parent);
    return box;
}
