// SPDX-License-Identifier: MIT
// The game's message boxes as a desktop shows them: wide enough that a title bar with its
// buttons shows the whole title, and the detail beneath the fixed text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "ui/information_box.h"

namespace {

// Qt's own title bar on Wayland: the title in a 14-pixel font, centred over the window and its
// 3-pixel side borders, and cut off where the three 18-pixel buttons with their 5-pixel gaps and
// 8-pixel margin begin, 5 pixels before them.
constexpr int DecorationTitlePixelSize = 14;
constexpr int DecorationSideBorder = 3;
constexpr int DecorationButtonsRoom = 3 * 18 + 2 * 5 + 8 + 5;

// The least width of a window whose whole title fits between the centre and the buttons.
int LeastWidthForWholeTitle(const QString& title) {
    QFont font = QApplication::font();
    font.setPixelSize(DecorationTitlePixelSize);
    const int titleWidth = QFontMetrics(font).horizontalAdvance(title);
    return titleWidth + 2 * DecorationButtonsRoom - 2 * DecorationSideBorder;
}

// Checks that every box of the game, short text or long, is wide enough for its title in a title
// bar, and wider than the title's own text in the title-bar font.
TEST(InformationBox, IsWideEnoughForItsTitle) {
    struct Case {
        const char* title;
        const char* text;
        const char* detail;
    };
    const Case cases[] = {
        {"Bixo Network Connection", "Failed to connect to host.", "Connection refused"},
        {"Bixo Network Connection", "Failed to connect to host.", "timed out after 10 s"},
        {"Bixo for network", "Spelet avslutades av din motspelare.", ""},
        {"Bixo setup error", "You must enter a name to use.", ""},
    };
    QWidget owner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const QPointer<QMessageBox> box = ShowInformationBox(&owner, c.title, c.text, c.detail);
        ASSERT_TRUE(box->isVisible());
        EXPECT_EQ(box->windowTitle(), c.title);
        EXPECT_EQ(box->text(), c.text);
        EXPECT_EQ(box->informativeText(), c.detail);
        const QFontMetrics titleBarFont(QApplication::font("QMdiSubWindowTitleBar"));
        EXPECT_GT(box->width(), titleBarFont.horizontalAdvance(c.title));
        EXPECT_GE(box->width(), LeastWidthForWholeTitle(c.title))
            << "the box is " << box->width() << " pixels wide";
        delete box;
    }
}

}  // namespace
