// SPDX-License-Identifier: MIT
// The paddle keys as Qt's key events over a window tell them: which way is held, the last
// pressed winning, a desktop's repeats and shortcuts left out, and nothing kept held once the
// window loses the keyboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>
#include <vector>

#include "ui/paddle_key_source.h"

namespace {

struct KeyStep {
    QEvent::Type type;  // a press, a release, or the window losing the keyboard
    int key = 0;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    bool repeat = false;
};

struct KeysCase {
    const char* name;
    std::vector<KeyStep> steps;
    KeyDirection held;
};

constexpr auto Press = QEvent::KeyPress;
constexpr auto Release = QEvent::KeyRelease;

// Checks the way held after each sequence of key events sent to the window.
TEST(PaddleKeySource, TellsTheWayTheKeysAreHeld) {
    const KeysCase cases[] = {
        {"nothing pressed", {}, KeyDirection::None},
        {"Down", {{Press, Qt::Key_Down}}, KeyDirection::Down},
        {"Up", {{Press, Qt::Key_Up}}, KeyDirection::Up},
        {"W", {{Press, Qt::Key_W}}, KeyDirection::Up},
        {"S", {{Press, Qt::Key_S}}, KeyDirection::Down},
        {"Shift+S", {{Press, Qt::Key_S, Qt::ShiftModifier}}, KeyDirection::Down},
        {"Down let go", {{Press, Qt::Key_Down}, {Release, Qt::Key_Down}}, KeyDirection::None},
        {"Up then Down, both held",
         {{Press, Qt::Key_Up}, {Press, Qt::Key_Down}},
         KeyDirection::Down},
        {"Down then W, both held", {{Press, Qt::Key_Down}, {Press, Qt::Key_W}}, KeyDirection::Up},
        {"Up then Down, Down let go",
         {{Press, Qt::Key_Up}, {Press, Qt::Key_Down}, {Release, Qt::Key_Down}},
         KeyDirection::Up},
        {"a repeat's release while held",
         {{Press, Qt::Key_Down}, {Release, Qt::Key_Down, Qt::NoModifier, true}},
         KeyDirection::Down},
        {"Ctrl+S", {{Press, Qt::Key_S, Qt::ControlModifier}}, KeyDirection::None},
        {"Alt+W", {{Press, Qt::Key_W, Qt::AltModifier}}, KeyDirection::None},
        {"Down let go with Ctrl",
         {{Press, Qt::Key_Down}, {Release, Qt::Key_Down, Qt::ControlModifier}},
         KeyDirection::None},
        {"another key", {{Press, Qt::Key_Left}}, KeyDirection::None},
        {"Down held as the window loses the keyboard",
         {{Press, Qt::Key_Down}, {QEvent::WindowDeactivate}},
         KeyDirection::None},
        {"Up held as the window hides", {{Press, Qt::Key_Up}, {QEvent::Hide}}, KeyDirection::None},
    };
    for (const KeysCase& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        const PaddleKeySource keys(window);
        for (const KeyStep& step : c.steps) {
            if (step.type == Press || step.type == Release) {
                QKeyEvent event(step.type, step.key, step.modifiers, QString(), step.repeat);
                QApplication::sendEvent(&window, &event);
            } else {
                QEvent event(step.type);
                QApplication::sendEvent(&window, &event);
            }
        }
        EXPECT_EQ(keys.Held(), c.held);
    }
}

}  // namespace
