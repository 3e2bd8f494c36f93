// SPDX-License-Identifier: MIT
// The recording, on top of the real game session.
#include "tests/integration/linked_game.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest/QTest>

LinkedGame::LinkedGame(bool isServer, std::string playerName, std::string host, int port,
                       const SessionTimeouts& timeouts, ReachChoices reach)
    : GameSession(settings, window, timeouts, reach) {
    settings.IsServer = isServer;
    settings.PlayerName = std::move(playerName);
    settings.ServerHost = std::move(host);
    settings.ServerPort = port;
    connect(this, &GameSession::ended, [this] { ended = true; });
    connect(this, &GameSession::setupWanted, [this] { returnedToSetup = true; });
}

void LinkedGame::MovePointer(int y) { QTest::mouseMove(&window, QPoint(150, y)); }

std::vector<QMessageBox*> LinkedGame::OpenMessageBoxes() const {
    std::vector<QMessageBox*> boxes;
    for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
        if (box->isVisible()) boxes.push_back(box);
    }
    return boxes;
}

void LinkedGame::CloseMessageBox() {
    for (QMessageBox* box : OpenMessageBoxes()) box->button(QMessageBox::Ok)->click();
}

void LinkedGame::SendIfConnected(std::string_view text) {
    sent.emplace_back(text);
    GameSession::SendIfConnected(text);
}

void LinkedGame::SendMoveIfRoom(std::string_view text) {
    ++movesSent;
    GameSession::SendMoveIfRoom(text);
}

void LinkedGame::SetCaption(std::string_view caption) {
    captions.emplace_back(caption);
    GameSession::SetCaption(caption);
}

void LinkedGame::ShowMessage(std::string_view title, std::string_view text,
                             std::string_view detail) {
    std::string box = std::string(title) + "|" + std::string(text);
    if (!detail.empty()) box += "|" + std::string(detail);
    messageBoxes.push_back(box);
    GameSession::ShowMessage(title, text, detail);
}

std::unique_ptr<LinkedGame> StartListeningServer(std::string playerName,
                                                 const SessionTimeouts& timeouts,
                                                 ReachChoices reach) {
    constexpr int attempts = 5;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        auto server =
            std::make_unique<LinkedGame>(true, playerName, "", FreePort(), timeouts, reach);
        server->Start();
        // A failure to listen is told on the event loop's next turn.
        QCoreApplication::processEvents();
        if (server->messageBoxes.empty()) return server;
    }
    return nullptr;
}
