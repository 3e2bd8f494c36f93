// SPDX-License-Identifier: MIT
// The recording, around the real game's ports.
#include "tests/integration/linked_game.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest/QTest>
#include <utility>

LinkedGame::LinkedGame(bool isServer, std::string playerName, std::string host, int port,
                       const SessionTimeouts& timeouts, ReachChoices reach,
                       std::shared_ptr<const RelayAccount> relay) {
    settings_.IsServer = isServer;
    settings_.PlayerName = std::move(playerName);
    settings_.ServerHost = std::move(host);
    settings_.ServerPort = port;
    watch_.sent = [this](std::string_view text) { sent.emplace_back(text); };
    watch_.moved = [this](std::string_view) { ++movesSent; };
    watch_.captioned = [this](std::string_view caption) { captions.emplace_back(caption); };
    watch_.messageShown = [this](std::string_view title, std::string_view text,
                                 std::string_view detail) {
        std::string box = std::string(title) + "|" + std::string(text);
        if (!detail.empty()) box += "|" + std::string(detail);
        messageBoxes.push_back(box);
    };
    parts_ = std::make_unique<GameParts>(
        settings_, timeouts, reach, [this](GamePorts served) { return watch_.Around(served); },
        std::move(relay));
    QObject::connect(parts_.get(), &GameParts::ended, [this] { ended = true; });
    QObject::connect(parts_.get(), &GameParts::setupWanted, [this] { returnedToSetup = true; });
}

void LinkedGame::MovePointer(int y) { QTest::mouseMove(&parts_->Window(), QPoint(150, y)); }

std::string LinkedGame::WindowDescription() const {
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&parts_->Window());
    return window ? window->text(QAccessible::Description).toStdString() : std::string();
}

std::vector<QMessageBox*> LinkedGame::OpenMessageBoxes() const {
    std::vector<QMessageBox*> boxes;
    for (QMessageBox* box : parts_->Window().findChildren<QMessageBox*>()) {
        if (box->isVisible()) boxes.push_back(box);
    }
    return boxes;
}

void LinkedGame::CloseMessageBox() {
    for (QMessageBox* box : OpenMessageBoxes()) box->button(QMessageBox::Ok)->click();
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
