// SPDX-License-Identifier: MIT
// The game window as a player sees it: its fixed size, caption and pointer, the pixels of a
// frame drawn from the playfield at the start of a game, and the host's waiting note.
#include <gtest/gtest.h>

#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest/QTest>
#include <algorithm>
#include <memory>
#include <string>

#include "app/game_parts.h"
#include "core/game_settings.h"
#include "tests/integration/free_port.h"
#include "ui/frm_game.h"

namespace {

constexpr int WaitMs = 5'000;
constexpr int Width = 309;
constexpr int Height = 213;
constexpr int PortAttempts = 5;
// The waiting note takes the field's lower middle, from just below where the paddles start.
constexpr int NoteTop = 122;

// A game window of a server player, not yet loaded.
class GameWindow : public ::testing::Test {
  protected:
    GameWindow() {
        settings.IsServer = true;
        settings.PlayerName = "Ann";
    }

    // Starts the game as the window's Load event does, on a port that was free, and waits until
    // it listens. Should another program take the port first, it tries again on another.
    bool LoadAndListen() {
        for (int attempt = 0; attempt < PortAttempts; ++attempt) {
            settings.ServerPort = FreePort();
            parts = std::make_unique<GameParts>(settings);
            parts->Start();
            // A failure to listen is told on the event loop's next turn.
            QCoreApplication::processEvents();
            const QList<QMessageBox*> boxes = Window().findChildren<QMessageBox*>();
            if (boxes.empty()) return Window().windowTitle() == "Listening for client";
            // The boxes go with the window, which goes with the game's parts.
            parts.reset();
        }
        return false;
    }

    GameSettings settings;
    // The window is the one of the game's parts that are there now.
    frmGame& Window() { return parts->Window(); }

    std::unique_ptr<GameParts> parts = std::make_unique<GameParts>(settings);
};

// Checks the window's fixed client area, its buttons, its first caption and the cross pointer.
TEST_F(GameWindow, IsAFixedFieldWithACrossPointer) {
    EXPECT_TRUE(Window().isWindow());
    EXPECT_EQ(Window().size(), QSize(Width, Height));
    EXPECT_EQ(Window().minimumSize(), QSize(Width, Height));
    EXPECT_EQ(Window().maximumSize(), QSize(Width, Height));
    EXPECT_FALSE(Window().windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(Window().windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(Window().windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(Window().windowTitle(), "Form1");
    EXPECT_EQ(Window().cursor().shape(), Qt::CrossCursor);
    EXPECT_FALSE(Window().isVisible()) << "the game shows the window itself once it starts";
}

// Checks that loading the window as the server shows it, listening for a client.
TEST_F(GameWindow, LoadShowsTheWindowListening) {
    ASSERT_TRUE(LoadAndListen());
    EXPECT_TRUE(Window().isVisible());
    EXPECT_EQ(Window().size(), QSize(Width, Height));
}

bool IsWhite(const QImage& frame, int x, int y) {
    return frame.pixelColor(x, y) == QColor(Qt::white);
}

bool IsBlack(const QImage& frame, int x, int y) {
    return frame.pixelColor(x, y) == QColor(Qt::black);
}

// Text is smoothed at its edges, so a stroke shows as a light grey to white pixel.
bool IsTextStroke(const QImage& frame, int x, int y) {
    const QColor colour = frame.pixelColor(x, y);
    return colour.red() >= 0xC0 && colour.red() == colour.green() && colour.red() == colour.blue();
}

int CountLit(const QImage& frame, QRect area, bool (*lit)(const QImage&, int, int)) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) count += lit(frame, x, y) ? 1 : 0;
    }
    return count;
}

bool IsNotBlack(const QImage& frame, int x, int y) { return !IsBlack(frame, x, y); }

// Checks a frame at the start of a game: black field, the five white lines, both paddles and the
// ball where they start, and the two scores of 0 in their places. The waiting note's lower middle
// of the field is left to its own test.
TEST_F(GameWindow, FirstFrameShowsTheStartingField) {
    ASSERT_TRUE(LoadAndListen());
    const QImage frame = Window().grab().toImage();
    ASSERT_EQ(frame.size(), QSize(Width, Height));

    for (const QPoint p :
         {QPoint(50, 50), QPoint(250, 110), QPoint(77, 110), QPoint(230, 30), QPoint(1, 1),
          QPoint(307, 211), QPoint(5, 200), QPoint(303, 200), QPoint(153, 50), QPoint(155, 50)}) {
        EXPECT_TRUE(IsBlack(frame, p.x(), p.y())) << "field at " << p.x() << "," << p.y();
    }

    for (int y = 0; y < Height; ++y) {
        EXPECT_TRUE(IsWhite(frame, 0, y)) << "left line at y " << y;
        if (y < NoteTop) {
            EXPECT_TRUE(IsWhite(frame, 154, y)) << "centre line at y " << y;
        }
        EXPECT_TRUE(IsWhite(frame, 308, y)) << "right line at y " << y;
    }
    for (int x = 0; x < Width; ++x) {
        EXPECT_TRUE(IsWhite(frame, x, 0)) << "top line at x " << x;
        EXPECT_TRUE(IsWhite(frame, x, 212)) << "bottom line at x " << x;
    }

    // The server's paddle spans x 0 to 8 at the left, the client's x 300 to 308 at the right,
    // both from y 64 to 120.
    EXPECT_EQ(CountLit(frame, QRect(0, 64, 9, 57), IsWhite), 9 * 57);
    EXPECT_EQ(CountLit(frame, QRect(300, 64, 9, 57), IsWhite), 9 * 57);
    for (const QPoint p : {QPoint(4, 63), QPoint(4, 121), QPoint(9, 90), QPoint(304, 63),
                           QPoint(304, 121), QPoint(299, 90)}) {
        EXPECT_TRUE(IsBlack(frame, p.x(), p.y())) << "beside a paddle at " << p.x() << "," << p.y();
    }

    // The ball is a 13 x 13 disc at (150, 100): white at its centre and the middles of its box's
    // sides, black in the box's corners and just outside it.
    for (const QPoint p : {QPoint(156, 106), QPoint(150, 106), QPoint(162, 106), QPoint(156, 100),
                           QPoint(156, 112)}) {
        EXPECT_TRUE(IsWhite(frame, p.x(), p.y())) << "ball at " << p.x() << "," << p.y();
    }
    for (const QPoint p : {QPoint(150, 100), QPoint(162, 100), QPoint(150, 112), QPoint(162, 112),
                           QPoint(149, 106), QPoint(163, 106), QPoint(156, 99), QPoint(156, 113)}) {
        EXPECT_TRUE(IsBlack(frame, p.x(), p.y())) << "round the ball at " << p.x() << "," << p.y();
    }

    // Below the top line: the server's 0 starts at x 100 and the client's ends at x 208, each a
    // single narrow digit, and nothing else is written along the top.
    EXPECT_GT(CountLit(frame, QRect(100, 1, 27, 16), IsTextStroke), 0) << "server's score";
    EXPECT_EQ(CountLit(frame, QRect(127, 1, 27, 16), IsNotBlack), 0) << "after the server's score";
    EXPECT_GT(CountLit(frame, QRect(183, 1, 26, 16), IsTextStroke), 0) << "client's score";
    EXPECT_EQ(CountLit(frame, QRect(155, 1, 28, 16), IsNotBlack), 0) << "before the client's score";
    EXPECT_EQ(CountLit(frame, QRect(9, 1, 91, 16), IsNotBlack), 0) << "left of the scores";
    EXPECT_EQ(CountLit(frame, QRect(209, 1, 91, 16), IsNotBlack), 0) << "right of the scores";
}

// The part of the field where the waiting note goes that no line or shape of the field covers:
// true where something else lights the pixel.
bool IsShapeOrLine(const Playfield& field, int x, int y) {
    const auto covers = [x, y](const Shape& shape) {
        return QRectF(shape.Left, shape.Top, shape.Width, shape.Height)
            .toAlignedRect()
            .contains(x, y);
    };
    return x == 154 || y == 212 || covers(field.ball) || covers(field.paddle[0]) ||
           covers(field.paddle[1]);
}

int CountNoteStrokes(const QImage& frame, const Playfield& field) {
    int count = 0;
    for (int y = NoteTop; y < Height; ++y) {
        for (int x = 9; x < 300; ++x) {
            if (!IsShapeOrLine(field, x, y) && !IsBlack(frame, x, y)) ++count;
        }
    }
    return count;
}

// Checks that while the server waits, white text stands in the field below the ball with the
// caption unchanged, and that once a client has connected and the game has begun it is gone and
// the centre line, which it had cut round its letters, is whole again.
TEST_F(GameWindow, WaitingNoteShowsUntilTheClientArrives) {
    ASSERT_TRUE(LoadAndListen());
    const QImage waiting = Window().grab().toImage();
    // While the server waits, the ball and the paddles stand where they start.
    EXPECT_GT(CountNoteStrokes(waiting, Playfield{}), 100);
    int brightest = 0;
    for (int y = NoteTop; y < Height - 1; ++y) {
        for (int x = 9; x < 300; ++x) {
            if (x != 154) brightest = std::max(brightest, waiting.pixelColor(x, y).lightness());
        }
    }
    EXPECT_EQ(brightest, 255) << "the note is white";
    EXPECT_EQ(Window().windowTitle(), "Listening for client");

    QTcpSocket client;
    client.connectToHost("127.0.0.1", static_cast<quint16>(settings.ServerPort));
    ASSERT_TRUE(client.waitForConnected(WaitMs));
    client.write("SETUP_#_Bob");
    client.flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window().windowTitle() == "Ann VS Bob"; }, WaitMs));
    const QImage playing = Window().grab().toImage();
    // Below the scores and between the paddles only the ball may light the field now.
    QRect lit;
    for (int y = 17; y < Height - 1; ++y) {
        for (int x = 9; x < 300; ++x) {
            if (x != 154 && !IsBlack(playing, x, y)) lit |= QRect(x, y, 1, 1);
        }
    }
    EXPECT_LE(lit.width(), 13) << "the note is gone";
    EXPECT_LE(lit.height(), 13) << "the note is gone";
    for (int y = NoteTop; y < Height; ++y) {
        EXPECT_TRUE(IsWhite(playing, 154, y)) << "centre line whole again at y " << y;
    }
}

// Checks that a port that another program holds is told in a box naming the port, and that
// closing the box hides the game window and asks for the setup window again.
TEST_F(GameWindow, PortInUseIsToldAndTheWindowCloses) {
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    settings.ServerPort = holder.serverPort();
    bool setupWanted = false;
    QObject::connect(parts.get(), &GameParts::setupWanted, [&] { setupWanted = true; });
    parts->Start();

    QMessageBox* box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QMessageBox* open : Window().findChildren<QMessageBox*>()) {
                if (open->isVisible()) box = open;
            }
            return box != nullptr;
        },
        WaitMs));
    EXPECT_EQ(box->windowTitle(), "Bixo Network Connection");
    EXPECT_TRUE(box->text().contains(QString::number(settings.ServerPort)))
        << box->text().toStdString();
    EXPECT_TRUE(Window().isVisible()) << "the window stays until the box is closed";
    EXPECT_FALSE(setupWanted);

    box->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(setupWanted);
    EXPECT_FALSE(Window().isVisible());
}

// Checks that Ctrl+Q asks to close the game window once, as the title bar's close does, and
// that the window stays open until the game decides; Q alone and Alt+Q ask nothing.
TEST(GameWindowKeys, CtrlQIsACloseRequest) {
    struct Case {
        Qt::KeyboardModifiers modifiers;
        int requests;
    };
    const Case cases[] = {
        {Qt::ControlModifier, 1},
        {Qt::NoModifier, 0},
        {Qt::AltModifier, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.modifiers));
        frmGame window;
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        int requests = 0;
        QObject::connect(&window, &frmGame::closeRequested, [&requests] { ++requests; });
        QTest::keyClick(&window, Qt::Key_Q, c.modifiers);
        EXPECT_EQ(requests, c.requests);
        EXPECT_TRUE(window.isVisible());
    }
    frmGame window;
    window.show();
    int requests = 0;
    QObject::connect(&window, &frmGame::closeRequested, [&requests] { ++requests; });
    EXPECT_FALSE(window.close());
    EXPECT_EQ(requests, 1) << "the title bar's close asks the same";
}

}  // namespace
