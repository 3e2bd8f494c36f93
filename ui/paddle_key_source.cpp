// SPDX-License-Identifier: MIT
// Following the paddle keys' presses and releases over the game window.
#include "ui/paddle_key_source.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace {

KeyDirection WayOf(int key) {
    switch (key) {
        case Qt::Key_Up:
        case Qt::Key_W:
            return KeyDirection::Up;
        case Qt::Key_Down:
        case Qt::Key_S:
            return KeyDirection::Down;
        default:
            return KeyDirection::None;
    }
}

// Ctrl, Alt or the logo key with a letter is a shortcut of the desktop's or the window's, not a
// move; Shift is not, so that a player who holds it by chance still plays.
constexpr Qt::KeyboardModifiers ShortcutModifiers =
    Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

}  // namespace

PaddleKeySource::PaddleKeySource(QWidget& window) { window.installEventFilter(this); }

KeyDirection PaddleKeySource::Held() const {
    if (upHeld_ && downHeld_) return lastPressed_;
    if (upHeld_) return KeyDirection::Up;
    if (downHeld_) return KeyDirection::Down;
    return KeyDirection::None;
}

bool PaddleKeySource::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* key = static_cast<const QKeyEvent*>(event);
            const KeyDirection way = WayOf(key->key());
            // The desktop repeats a held key as releases and presses; the key is held all along.
            if (way == KeyDirection::None || key->isAutoRepeat()) break;
            const bool pressed = event->type() == QEvent::KeyPress;
            if (pressed && (key->modifiers() & ShortcutModifiers)) break;
            (way == KeyDirection::Up ? upHeld_ : downHeld_) = pressed;
            if (pressed) lastPressed_ = way;
            break;
        }
        // A key let go while another window has the keyboard is never told to this one.
        case QEvent::WindowDeactivate:
        case QEvent::FocusOut:
        case QEvent::Hide:
            upHeld_ = false;
            downHeld_ = false;
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}
