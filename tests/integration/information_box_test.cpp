// SPDX-License-Identifier: MIT
// The game's message boxes as a desktop shows them: wide enough that a title bar with its
// buttons shows the whole title, the detail beneath the fixed text, over their window and whole
// on the screen; and the game window's title under the box that says listening failed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTcpServer>
#include <QWidget>
#include <QWindow>
#include <QtTest/QTest>

#include "tests/integration/linked_game.h"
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

// Checks that a box opens over the middle of its window and lies whole within the screen's
// free area, wherever the window is: in the middle, at each edge, or partly off the screen.
TEST(InformationBox, StaysWholeOnTheScreen) {
    const QRect area = QApplication::primaryScreen()->availableGeometry();
    const QSize windowSize(320, 240);
    struct Case {
        const char* where;
        QPoint topLeft;
    };
    const Case cases[] = {
        {"middle", area.center() - QPoint(160, 120)},
        {"left edge", QPoint(area.left(), area.center().y())},
        {"right edge", QPoint(area.right() - windowSize.width() + 1, area.center().y())},
        {"top edge", QPoint(area.center().x(), area.top())},
        {"bottom edge", QPoint(area.center().x(), area.bottom() - windowSize.height() + 1)},
        {"partly off to the top left", area.topLeft() - QPoint(200, 150)},
        {"partly off to the bottom right", area.bottomRight() - QPoint(100, 80)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        QWidget window;
        window.resize(windowSize);
        window.move(c.topLeft);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QPointer<QMessageBox> box = ShowInformationBox(
            &window, "Bixo Network Connection",
            "The game could not listen on port 43: a port below 1024 needs administrator rights. "
            "A port from 1024 up works without them.");
        QApplication::processEvents();
        const QRect place = box->frameGeometry();
        EXPECT_TRUE(area.contains(place)) << "the box lies at " << place.x() << ", " << place.y()
                                          << ", " << place.width() << " x " << place.height();
        // Where the screen leaves room, the box is over the middle of its window.
        QRect centred = place;
        centred.moveCenter(window.frameGeometry().center());
        if (area.contains(centred)) {
            EXPECT_LE((place.center() - centred.center()).manhattanLength(), 1);
        }
        delete box;
    }
}

// Checks that a box is its window's own on the window system, whether that window is already on
// the screen or still on its way to it, and whether the box was opened from the window or from a
// control inside it: a Wayland compositor places the box where it likes, and only knows from this
// that the box belongs to the window and keeps it above it.
TEST(InformationBox, BelongsToItsWindow) {
    struct Case {
        const char* when;
        bool windowOnTheScreen;
        bool fromAControl;
    };
    const Case cases[] = {
        {"window on the screen", true, false},
        {"window on its way", false, false},
        {"from a control of a window on the screen", true, true},
        {"from a control of a window on its way", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        QWidget window;
        auto* control = new QWidget(&window);
        window.resize(320, 240);
        window.show();
        if (c.windowOnTheScreen) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        }
        const QPointer<QMessageBox> box =
            ShowInformationBox(c.fromAControl ? control : &window, "Bixo setup error",
                               "You must enter a name to use.");
        ASSERT_NE(box->windowHandle(), nullptr);
        EXPECT_EQ(box->windowHandle()->transientParent(), window.windowHandle());
        EXPECT_TRUE(box->isModal());
        delete box;
    }
}

// Checks that under the box that tells why the server could not listen, the game window no
// longer says that it is listening.
TEST(InformationBox, ListenFailureTitleSaysNoGameWaits) {
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    LinkedGame game(true, "Ann", "", holder.serverPort());
    game.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !game.OpenMessageBoxes().empty(); }, 5'000));
    ASSERT_FALSE(game.captions.empty());
    EXPECT_EQ(game.captions.back(), "Bixo for network");
    EXPECT_EQ(
        game.OpenMessageBoxes().front()->parentWidget()->window()->windowTitle().toStdString(),
        "Bixo for network");
    game.CloseMessageBox();
}

}  // namespace
