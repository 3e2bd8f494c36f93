// SPDX-License-Identifier: MIT
// The caption, the game window's showing and the message boxes over it.
#include "ui/window_adapter.h"

#include <QMessageBox>
#include <QString>

#include "ui/frm_game.h"
#include "ui/game_log.h"
#include "ui/information_box.h"

namespace {

// A string_view need not end in a null character, so its length goes along with the pointer.
QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

WindowAdapter::WindowAdapter(frmGame& window, QObject* parent) : QObject(parent), window_(window) {}

void WindowAdapter::SetCaption(std::string_view caption) {
    window_.setWindowTitle(FromUtf8(caption));
}

void WindowAdapter::ShowGameWindow() { window_.show(); }

void WindowAdapter::ShowMessage(std::string_view title, std::string_view text,
                                std::string_view detail) {
    qCInfo(lcGame) << "the game stops with a message box:" << FromUtf8(text) << FromUtf8(detail);
    // Emitted before the box is made, so that directly connected slots have run by the time it
    // shows.
    emit messageOpening();
    QMessageBox* box =
        ShowInformationBox(&window_, FromUtf8(title), FromUtf8(text), FromUtf8(detail));
    // One signal is joined to another: closing the box emits messageClosed, and the result code
    // that finished carries is dropped.
    connect(box, &QMessageBox::finished, this, &WindowAdapter::messageClosed);
}
