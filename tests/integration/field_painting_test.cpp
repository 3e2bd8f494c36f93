// SPDX-License-Identifier: MIT
// The game window repaints only what changed between two fields; whatever moved, the window must
// then show the very pixels that painting the whole field would give, through whichever view it
// paints: Qt's painter on Qt's offscreen platform, X's fills when the tests run on an X server.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QScreen>
#include <QStringList>
#include <QtTest/QTest>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/playfield.h"
#include "ui/frm_game.h"
#include "ui/waiting_lines.h"

namespace {

struct Step {
    std::string what;
    std::function<void(Playfield&)> change;
    WaitingLines note;
};

// Long enough for an X server to carry out the fills of another connection than Qt's.
constexpr int DrawnWithinMs = 1'000;

// What the window holds now, as the screen shows it: the sum of its partial repaints.
QImage Shown(frmGame& window) {
    return window.screen()
        ->grabWindow(window.winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// What the window shows once it shows the expected pixels, or at the end of the wait: the X view
// draws through a connection of its own, which the server may serve after Qt's read of the
// window.
QImage ShownOnceDrawn(frmGame& window, const QImage& expected) {
    const QDeadlineTimer deadline(DrawnWithinMs);
    QImage shown = Shown(window);
    while (shown != expected && !deadline.hasExpired()) {
        QTest::qWait(5);
        shown = Shown(window);
    }
    return shown;
}

// The ways of painting that the window said it took, as it says on its logging category.
QStringList paintingMessages;

void NotePaintingMessage(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (QByteArrayView(context.category) == "bixo.painting") paintingMessages.append(message);
}

// Counts the paint events that a window gets: Qt's painter at work on it.
class PaintCounter : public QObject {
  public:
    int count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

// The same field and note painted whole in a window of their own.
QImage PaintedWhole(const Playfield& field, const WaitingLines& note) {
    frmGame whole;
    whole.ShowField(field);
    whole.ShowNote(note);
    return whole.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(FieldPainting, RepaintingWhatChangedGivesTheWholeFieldsPixels) {
    const WaitingLines note{.waiting = {"Waiting on port 2000", "192.168.1.20"}};
    const std::vector<Step> steps = {
        {"the first field with the note", [](Playfield&) {}, note},
        {"the note goes", [](Playfield&) {}, {}},
        {"the ball moves a little",
         [](Playfield& f) {
             f.ball.Left += 3;
             f.ball.Top += 2.5f;
         },
         {}},
        {"the ball moves onto the centre line", [](Playfield& f) { f.ball.Left = 149.5f; }, {}},
        {"the ball jumps far",
         [](Playfield& f) {
             f.ball.Left = 20;
             f.ball.Top = 180;
         },
         {}},
        {"the ball goes under a score",
         [](Playfield& f) {
             f.ball.Left = 110;
             f.ball.Top = 2;
         },
         {}},
        {"both paddles move",
         [](Playfield& f) {
             f.paddle[0].Top += 4;
             f.paddle[1].Top -= 3.5f;
         },
         {}},
        {"a paddle jumps to the bottom", [](Playfield& f) { f.paddle[1].Top = 156; }, {}},
        {"a paddle leaves the field at the top", [](Playfield& f) { f.paddle[0].Top = -30; }, {}},
        {"the ball touches a paddle",
         [](Playfield& f) {
             f.ball.Left = 9;
             f.ball.Top = 150;
         },
         {}},
        {"the scores change",
         [](Playfield& f) {
             f.lblServerScore = "1";
             f.lblConScore = "10";
         },
         {}},
        {"a long score is cut at its area",
         [](Playfield& f) { f.lblConScore = "88888888888"; },
         {}},
        {"the note comes back under the ball",
         [](Playfield& f) {
             f.ball.Left = 150;
             f.ball.Top = 140;
         },
         note},
        {"the ball moves through the note", [](Playfield& f) { f.ball.Top += 6; }, note},
    };

    QLoggingCategory::setFilterRules("bixo.painting.info=true");
    paintingMessages.clear();
    const QtMessageHandler before = qInstallMessageHandler(NotePaintingMessage);
    frmGame window;
    Playfield field;
    field.lblServerScore = "0";
    field.lblConScore = "0";
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const qreal ratio = window.devicePixelRatioF();
    const bool onX = QGuiApplication::platformName() == "xcb" && ratio == std::round(ratio);
    PaintCounter paints;
    window.installEventFilter(&paints);
    WaitingLines noteBefore;
    for (const Step& step : steps) {
        paints.count = 0;
        step.change(field);
        window.ShowField(field);
        window.ShowNote(step.note);
        const QImage whole = PaintedWhole(field, step.note);
        EXPECT_EQ(ShownOnceDrawn(window, whole), whole) << step.what;
        // Through X every change but the note's is drawn without Qt's painter, the scores too.
        if (onX && noteBefore.empty() && step.note.empty()) {
            EXPECT_EQ(paints.count, 0) << step.what;
        }
        noteBefore = step.note;
    }
    qInstallMessageHandler(before);
    QLoggingCategory::setFilterRules({});

    // On X at a whole number of device pixels per pixel the window must have drawn through X,
    // or the steps above tried Qt's painter alone.
    EXPECT_EQ(paintingMessages.contains("painting the field through X"), onX)
        << paintingMessages.join("; ").toStdString();
}

// Once the window has been covered and uncovered it shows the field as it stands, not what Qt
// painted before the X view drew over it: on an X server only, where the system asks a window
// for its pixels again.
TEST(FieldPainting, UncoveredWindowShowsTheFieldAsItStands) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "no X server to cover on";
    frmGame window;
    Playfield field;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.ShowField(field);
    for (int step = 0; step < 10; ++step) {
        field.ball.Left -= 7;
        field.ball.Top += 4;
        field.paddle[ServerPaddle].Top += 5;
        window.ShowField(field);
    }

    QWidget cover(nullptr, Qt::Window | Qt::FramelessWindowHint);
    cover.setGeometry(window.geometry());
    cover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
    cover.hide();
    // The server tells the window that it is uncovered, and Qt answers in its event loop.
    const QImage whole = PaintedWhole(field, {});
    QImage shown;
    const QDeadlineTimer deadline(DrawnWithinMs);
    do {
        QTest::qWait(20);
        shown = Shown(window);
    } while (shown != whole && !deadline.hasExpired());
    EXPECT_EQ(shown, whole);
}

}  // namespace
