// The socket control's states, listening and accepting, connecting, sending, reading and closing.
#include "socket_control.h"

#include <QHostAddress>

namespace {

ListenError ListenErrorOf(QAbstractSocket::SocketError error) {
    switch (error) {
        case QAbstractSocket::AddressInUseError:
            return ListenError::PortInUse;
        case QAbstractSocket::SocketAccessError:
            return ListenError::AccessDenied;
        default:
            return ListenError::Other;
    }
}

}  // namespace

SocketControl::SocketControl(QObject* parent) : QObject(parent) {
    connect(&server_, &QTcpServer::newConnection, this, &SocketControl::AcceptClient);
    connectTimer_.setSingleShot(true);
    connectTimer_.setInterval(ConnectTimeoutMs);
    connect(&connectTimer_, &QTimer::timeout, this, [this] {
        FailConnecting(QString("timed out after %1 s").arg(ConnectTimeoutMs / 1000));
    });
}

bool SocketControl::IsConnected() const {
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

void SocketControl::Listen(std::uint16_t port) {
    Close();
    // Any covers every IPv4 and IPv6 address of this machine.
    if (!server_.listen(QHostAddress::Any, port)) {
        const ListenError error = ListenErrorOf(server_.serverError());
        const QString detail = server_.errorString();
        // Reported after the caller has returned, as every outcome of the link is.
        QTimer::singleShot(0, this, [this, error, detail] { emit listenFailed(error, detail); });
    }
}

void SocketControl::AcceptClient() {
    QTcpSocket* client = server_.nextPendingConnection();
    // Once one client is in, nobody else may join: closing the server stops the listening and
    // drops any other connection that came in meanwhile.
    server_.close();
    if (client == nullptr) return;
    UseSocket(client);
    client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connectedOnce_ = true;
    emit clientArrived();
}

void SocketControl::Connect(const QString& host, std::uint16_t port) {
    Close();
    auto* socket = new QTcpSocket(this);
    UseSocket(socket);
    connect(socket, &QTcpSocket::connected, this, [this] {
        connectTimer_.stop();
        connectedOnce_ = true;
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        emit connected();
    });
    connectTimer_.start();
    socket->connectToHost(host, port);
}

void SocketControl::UseSocket(QTcpSocket* socket) {
    socket_ = socket;
    socket->setParent(this);
    reader_ = MessageReader{};
    connectedOnce_ = false;
    connect(socket, &QTcpSocket::readyRead, this, &SocketControl::ReadWaitingData);
    connect(socket, &QTcpSocket::disconnected, this, &SocketControl::OnSocketGone);
    connect(socket, &QTcpSocket::errorOccurred, this, &SocketControl::OnSocketGone);
}

void SocketControl::SendData(QByteArrayView bytes) {
    if (!IsConnected()) return;
    socket_->write(bytes.data(), bytes.size());
    // Hand it to the system now rather than at the next turn of the event loop.
    socket_->flush();
}

void SocketControl::ReadWaitingData() {
    if (socket_ && socket_->bytesAvailable() > 0) emit dataArrived();
    while (socket_ && socket_->bytesAvailable() > 0) {
        const QByteArray bytes = socket_->read(MaxUnfinishedBytes);
        for (const Message& message : ReadMessages(reader_, bytes.toStdString())) {
            emit messageReceived(message);
            if (!socket_) return;  // a handler closed the link
        }
    }
}

// The socket went away, or failed, without our closing it.
void SocketControl::OnSocketGone() {
    if (!socket_ || socket_->state() == QAbstractSocket::ConnectedState) return;
    if (!connectedOnce_) {
        FailConnecting(socket_->errorString());
        return;
    }
    ReadWaitingData();
    if (!socket_) return;
    if (const std::optional<Message> last = FinishReading(reader_)) {
        emit messageReceived(*last);
        if (!socket_) return;
    }
    Close();
    emit linkLost();
}

void SocketControl::FailConnecting(const QString& reason) {
    Close();
    emit connectFailed(reason);
}

void SocketControl::Close() {
    connectTimer_.stop();
    server_.close();
    if (!socket_) return;
    QTcpSocket* socket = socket_;
    socket_ = nullptr;
    socket->disconnect(this);
    // Unread data at the close would make the system reset the link instead of closing it,
    // and a reset can cost the other side the goodbye that was just sent.
    socket->readAll();
    socket->disconnectFromHost();
    socket->deleteLater();
}
