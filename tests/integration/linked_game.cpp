// The recorded windows' side, the real link, and the passes of the loop at their due times.
#include "linked_game.h"

#include <QString>
#include <QTcpServer>
#include <algorithm>
#include <chrono>

#include "game_end.h"
#include "game_loop.h"
#include "handle_message.h"
#include "paddles.h"

Millis NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

LinkedGame::LinkedGame(bool isServer, std::string playerName, std::string host, int port) {
    settings.IsServer = isServer;
    settings.PlayerName = std::move(playerName);
    settings.ServerHost = std::move(host);
    settings.ServerPort = port;
    passTimer_.setSingleShot(true);
    passTimer_.setTimerType(Qt::PreciseTimer);
    connect(&passTimer_, &QTimer::timeout, this, &LinkedGame::RunPassAndWait);
    connect(&tcp, &SocketControl::clientArrived, this, [this] {
        OnClientArrived(game, NowMs());
        RunPassAndWait();
    });
    connect(&tcp, &SocketControl::connected, this, [this] {
        OnConnected(game, NowMs());
        RunPassAndWait();
    });
    connect(&tcp, &SocketControl::connectFailed, this, [this] { OnConnectFailed(game); });
    connect(&tcp, &SocketControl::listenFailed, this,
            [this](ListenError error, const QString& detail) {
                OnListenFailed(game, error, detail.toStdString());
            });
    connect(&tcp, &SocketControl::messageReceived, this,
            [this](const std::string& text) { HandleMessage(game, text); });
    connect(&tcp, &SocketControl::linkLost, this, [this] { OnLinkLost(game); });
}

void LinkedGame::Start() { RunGame(game); }

void LinkedGame::MovePointer(float y) {
    UpdateOwnPaddle(game.record, game.field, settings.IsServer, y);
}

bool LinkedGame::RequestWindowClose() {
    const bool closes = RequestClose(game);
    RunPassAndWait();
    return closes;
}

void LinkedGame::CloseMessageBox() { OnMessageClosed(game); }

void LinkedGame::RunPassAndWait() {
    const std::optional<Millis> due = RunPass(game, NowMs());
    if (!due) return;
    passTimer_.start(static_cast<int>(std::max<Millis>(0, *due - NowMs())));
}

void LinkedGame::SendIfConnected(std::string_view text) {
    if (tcp.State() != SocketControl::Connected) return;
    sent.emplace_back(text);
    tcp.SendData(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

void LinkedGame::CloseLink() { tcp.Close(); }

void LinkedGame::StartListening(std::int32_t port) { tcp.Listen(port); }

void LinkedGame::ConnectToHost(std::string_view host, std::int32_t port) {
    tcp.Connect(QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size())), port);
}

void LinkedGame::SetCaption(std::string_view caption) { captions.emplace_back(caption); }

void LinkedGame::ShowMessage(std::string_view title, std::string_view text) {
    passTimer_.stop();
    messageBoxes.push_back(std::string(title) + "|" + std::string(text));
}

void LinkedGame::EndProgram() {
    passTimer_.stop();
    ended = true;
}

void LinkedGame::ReturnToSetup() {
    passTimer_.stop();
    returnedToSetup = true;
}
