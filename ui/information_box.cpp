// SPDX-License-Identifier: MIT
// Opening the game's information boxes.
#include "ui/information_box.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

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

}  // namespace

QMessageBox* ShowInformationBox(QWidget* parent, const QString& title, const QString& text,
                                const QString& detail) {
    auto* box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    // Setting the informative text lays the box out anew, so the width comes after it.
    if (!detail.isEmpty()) box->setInformativeText(detail);
    KeepWideEnoughForTitle(*box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
    return box;
}
