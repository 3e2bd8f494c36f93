// The recording, on top of the real game window.
#include "linked_game.h"

#include <QMessageBox>
#include <QPushButton>
#include <QtTest/QTest>

#include "socket_control.h"

LinkedGame::LinkedGame(bool isServer, std::string playerName, std::string host, int port)
    : frmGame(settings) {
    settings.IsServer = isServer;
    settings.PlayerName = std::move(playerName);
    settings.ServerHost = std::move(host);
    settings.ServerPort = port;
}

void LinkedGame::MovePointer(int y) { QTest::mouseMove(this, QPoint(150, y)); }

void LinkedGame::CloseMessageBox() {
    for (QMessageBox* box : findChildren<QMessageBox*>()) {
        if (box->isVisible()) box->button(QMessageBox::Ok)->click();
    }
}

void LinkedGame::SendIfConnected(std::string_view text) {
    if (tcpState() == SocketControl::Connected) sent.emplace_back(text);
    frmGame::SendIfConnected(text);
}

void LinkedGame::SetCaption(std::string_view caption) {
    captions.emplace_back(caption);
    frmGame::SetCaption(caption);
}

void LinkedGame::ShowMessage(std::string_view title, std::string_view text) {
    messageBoxes.push_back(std::string(title) + "|" + std::string(text));
    frmGame::ShowMessage(title, text);
}

void LinkedGame::EndProgram() {
    ended = true;
    frmGame::EndProgram();
}

void LinkedGame::ReturnToSetup() {
    returnedToSetup = true;
    frmGame::ReturnToSetup();
}
