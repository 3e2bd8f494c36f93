// SPDX-License-Identifier: MIT
// The game window repaints only what changed between two fields; whatever moved, the window must
// then show the very pixels that painting the whole field would give.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QStringList>
#include <QtTest/QTest>
#include <functional>
#include <string>
#include <vector>

#include "core/playfield.h"
#include "ui/frm_game.h"

namespace {

struct Step {
    std::string what;
    std::function<void(Playfield&)> change;
    QStringList note;
};

// What the window holds now, as the screen shows it: the sum of its partial repaints.
QImage Shown(frmGame& window) {
    return window.screen()
        ->grabWindow(window.winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The same field and note painted whole in a window of their own.
QImage PaintedWhole(const Playfield& field, const QStringList& note) {
    frmGame whole;
    whole.ShowField(field);
    whole.ShowNote(note);
    return whole.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(FieldPainting, RepaintingWhatChangedGivesTheWholeFieldsPixels) {
    const QStringList note{"Waiting on port 2000", "192.168.1.20"};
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

    frmGame window;
    Playfield field;
    field.lblServerScore = "0";
    field.lblConScore = "0";
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const Step& step : steps) {
        step.change(field);
        window.ShowField(field);
        window.ShowNote(step.note);
        EXPECT_EQ(Shown(window), PaintedWhole(field, step.note)) << step.what;
    }
}

}  // namespace
