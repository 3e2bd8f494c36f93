// SPDX-License-Identifier: MIT
// Keeping the last of Qt's mouse moves over the game window.
#include "ui/qt_pointer_source.h"

#include <utility>

#include "ui/frm_game.h"

QtPointerSource::QtPointerSource(frmGame& window) {
    connect(&window, &frmGame::pointerMoved, this, [this](float y) { lastMove_ = y; });
}

std::optional<float> QtPointerSource::TakeLastMove() { return std::exchange(lastMove_, {}); }
