// SPDX-License-Identifier: MIT
// The socket control's states: listening, a connection on trial, connecting, connected, saying
// goodbye and closed; and its bounded reading and sending.
#include "link/socket_control.h"

#include <sys/socket.h>

#include <QCoreApplication>
#include <QEvent>
#include <QHostAddress>
#include <QMetaObject>
#include <cerrno>
#include <cstddef>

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

std::string_view ViewOf(const QByteArray& bytes) {
    return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The link's deadlines are whole seconds that the player may count, so they keep to them.
void MakeSingleShot(QTimer& timer, int ms) {
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(ms);
}

// The game's own time-out is whole seconds; a shorter one, set by a test, is told in milliseconds.
QString TimedOutReason(int timeoutMs) {
    if (timeoutMs % 1000 == 0) return QString("timed out after %1 s").arg(timeoutMs / 1000);
    return QString("timed out after %1 ms").arg(timeoutMs);
}

}  // namespace

SocketControl::SocketControl(LinkTimeouts timeouts, QObject* parent)
    : QObject(parent), tickDelivery_(static_cast<std::size_t>(ReadPerTurnBytes)) {
    connect(&server_, &QTcpServer::newConnection, this, &SocketControl::AcceptClient);
    MakeSingleShot(connectTimer_, timeouts.connectMs);
    connect(&connectTimer_, &QTimer::timeout, this, [this, timeouts] {
        FailConnecting(TimedOutReason(timeouts.connectMs));
    });
    MakeSingleShot(trialTimer_, timeouts.trialMs);
    connect(&trialTimer_, &QTimer::timeout, this, &SocketControl::EndTrial);
    MakeSingleShot(goodbyeTimer_, timeouts.goodbyeMs);
    connect(&goodbyeTimer_, &QTimer::timeout, this, &SocketControl::FinishGoodbye);
}

bool SocketControl::IsConnected() const {
    return (state_ == LinkState::OnTrial || state_ == LinkState::Connected) && socket_ &&
           socket_->state() == QAbstractSocket::ConnectedState;
}

void SocketControl::Listen(std::uint16_t port) {
    Close();
    listenPort_ = port;
    StartListening();
}

void SocketControl::StartListening() {
    state_ = LinkState::Listening;
    // Any covers every IPv4 and IPv6 address of this machine.
    if (server_.listen(QHostAddress::Any, listenPort_)) return;
    const ListenError error = ListenErrorOf(server_.serverError());
    const QString detail = server_.errorString();
    state_ = LinkState::Closed;
    // Reported after the caller has returned, as every outcome of the link is.
    QTimer::singleShot(0, this, [this, error, detail] { emit listenFailed(error, detail); });
}

void SocketControl::AcceptClient() {
    QTcpSocket* client = server_.nextPendingConnection();
    // While one connection is on trial or playing nobody else may join: closing the server stops
    // the listening and refuses any other connection that came in meanwhile.
    server_.close();
    if (client == nullptr) return;
    UseSocket(client);
    client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    state_ = LinkState::OnTrial;
    trialTimer_.start();
    emit connectionOnTrial();
}

// The connection on trial left or said nothing whole in time: the next one may come.
void SocketControl::EndTrial() {
    if (state_ != LinkState::OnTrial) return;
    DropSocket();
    StartListening();
    emit trialEnded();
}

void SocketControl::Connect(const QString& host, std::uint16_t port) {
    Close();
    auto* socket = new QTcpSocket(this);
    UseSocket(socket);
    state_ = LinkState::Connecting;
    connect(socket, &QTcpSocket::connected, this, [this] {
        connectTimer_.stop();
        state_ = LinkState::Connected;
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        emit connected();
    });
    connectTimer_.start();
    socket->connectToHost(host, port);
}

void SocketControl::UseSocket(QTcpSocket* socket) {
    socket_ = socket;
    arrivalNotifier_ = nullptr;
    readOnlyWhenAsked_ = false;
    socket->setParent(this);
    // Past this Qt stops reading from the system, which then makes the other side wait.
    socket->setReadBufferSize(ReadPerTurnBytes);
    reader_ = MessageReader{};
    sendingShutDown_ = false;
    connect(socket, &QTcpSocket::readyRead, this, &SocketControl::ReadWaitingData);
    connect(socket, &QTcpSocket::disconnected, this, &SocketControl::OnSocketGone);
    connect(socket, &QTcpSocket::errorOccurred, this, &SocketControl::OnSocketGone);
}

void SocketControl::SendData(QByteArrayView bytes) {
    if (IsConnected()) SendNow(bytes);
}

void SocketControl::SendDataIfRoom(QByteArrayView bytes) {
    if (IsConnected() && socket_->bytesToWrite() <= MaxQueuedBytes) SendNow(bytes);
}

void SocketControl::SendNow(QByteArrayView bytes) {
    // With nothing queued before them the bytes go straight to the system: Qt's own way turns
    // its write notifier on and off for each message, which wakes the event loop twice more.
    // Only what the system does not take now waits in Qt's queue; a failure is left to Qt, which
    // meets it again and reports it as it reports any other.
    if (socket_->bytesToWrite() == 0) {
        const ssize_t sent =
            ::send(static_cast<int>(socket_->socketDescriptor()), bytes.data(),
                   static_cast<std::size_t>(bytes.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent == bytes.size()) return;
        if (sent > 0) bytes = bytes.sliced(sent);
    }
    socket_->write(bytes.data(), bytes.size());
    // Hand it to the system now rather than at the next turn of the event loop.
    socket_->flush();
}

// One bounded piece per turn; what is left waits for the next turn, after the timers.
void SocketControl::ReadWaitingData() {
    readPending_ = false;
    if (!socket_ || socket_->bytesAvailable() == 0) return;
    if (state_ == LinkState::SayingGoodbye) {
        socket_->skip(ReadPerTurnBytes);
    } else {
        emit dataArrived();
        if (!socket_) return;
        ApplyMessages(ViewOf(socket_->read(ReadPerTurnBytes)));
    }
    if (socket_ && socket_->bytesAvailable() > 0) ReadLater();
    // Each read turns Qt's watch back on.
    if (readOnlyWhenAsked_) WakeOnArrival(false);
}

void SocketControl::ReadOnlyWhenAsked(bool onlyWhenAsked) {
    if (onlyWhenAsked == readOnlyWhenAsked_) return;
    readOnlyWhenAsked_ = onlyWhenAsked;
    WakeOnArrival(!onlyWhenAsked);
}

// Qt's socket engine keeps its watch of arriving data as a child notifier, which its read
// notification reaches synchronously: the read and its reports then happen as on arrival, the
// end of the stream and a reset among them. Should it not be found, data is read on arrival.
void SocketControl::ReadArrived() {
    if (!readOnlyWhenAsked_ || !arrivalNotifier_) return;
    // What Qt still holds from before comes first, through Qt.
    if (socket_->bytesAvailable() == 0 && ReceivedDirectly()) return;
    QEvent arrival(QEvent::SockAct);
    QCoreApplication::sendEvent(arrivalNotifier_, &arrival);
}

// What has come is taken from the system in one call, into a buffer kept for it: Qt's read would
// ask for the size first, allocate for each piece and turn its watch back on. Gives false, having
// taken nothing, at the end of the stream or on a failure, which Qt's own read then meets and
// reports as it does on arrival.
bool SocketControl::ReceivedDirectly() {
    const ssize_t received = ::recv(static_cast<int>(socket_->socketDescriptor()),
                                    tickDelivery_.data(), tickDelivery_.size(), MSG_DONTWAIT);
    if (received < 0) return errno == EAGAIN;
    if (received == 0) return false;
    emit dataArrived();
    if (socket_) {
        ApplyMessages(std::string_view(tickDelivery_.data(), static_cast<std::size_t>(received)));
    }
    return true;
}

void SocketControl::WakeOnArrival(bool wake) {
    if (!socket_ || state_ != LinkState::Connected) return;
    if (!arrivalNotifier_) {
        for (QSocketNotifier* notifier : socket_->findChildren<QSocketNotifier*>()) {
            if (notifier->type() == QSocketNotifier::Read) arrivalNotifier_ = notifier;
        }
    }
    if (arrivalNotifier_) arrivalNotifier_->setEnabled(wake);
}

void SocketControl::ApplyMessages(std::string_view bytes) {
    const QTcpSocket* socket = socket_;
    for (const Message& message : ReadMessages(reader_, bytes)) {
        if (state_ == LinkState::OnTrial) {
            trialTimer_.stop();
            state_ = LinkState::Connected;
            emit clientArrived();
        }
        if (state_ != LinkState::Connected || socket_ != socket) return;  // a handler closed it
        emit messageReceived(message);
    }
}

void SocketControl::ReadLater() {
    if (readPending_) return;
    readPending_ = true;
    QMetaObject::invokeMethod(this, &SocketControl::ReadWaitingData, Qt::QueuedConnection);
}

// The socket went away, or failed, without our closing it.
void SocketControl::OnSocketGone() {
    if (!socket_ || socket_->state() == QAbstractSocket::ConnectedState) return;
    if (state_ == LinkState::Connecting) {
        FailConnecting(socket_->errorString());
        return;
    }
    if (state_ == LinkState::SayingGoodbye) {
        FinishGoodbye();
        return;
    }
    // What arrived before the close is no more than the read buffer holds; on trial it may hold
    // the first message.
    ApplyMessages(ViewOf(socket_->readAll()));
    if (state_ == LinkState::OnTrial) {
        EndTrial();
        return;
    }
    if (!socket_ || state_ != LinkState::Connected) return;
    if (const std::optional<Message> last = FinishReading(reader_)) {
        emit messageReceived(*last);
        if (!socket_ || state_ != LinkState::Connected) return;
    }
    Close();
    emit linkLost();
}

void SocketControl::FailConnecting(const QString& reason) {
    Close();
    emit connectFailed(reason);
}

void SocketControl::CloseAfterGoodbye() {
    if (!IsConnected()) {
        Close();
        QTimer::singleShot(0, this, [this] { emit goodbyeFinished(); });
        return;
    }
    ReadOnlyWhenAsked(false);
    state_ = LinkState::SayingGoodbye;
    trialTimer_.stop();
    goodbyeTimer_.start();
    connect(socket_, &QTcpSocket::bytesWritten, this, &SocketControl::ShutDownSendingOnceSent);
    socket_->flush();
    ShutDownSendingOnceSent();
    // What arrived before the goodbye is dropped as well.
    ReadLater();
}

// Qt has no half-close, so the system's socket is told directly: the other side then reads the
// end of the stream after the goodbye, while this side keeps reading, so that its system never
// answers the other side's last messages with a reset and the goodbye is sent again if it was
// lost.
void SocketControl::ShutDownSendingOnceSent() {
    if (state_ != LinkState::SayingGoodbye || sendingShutDown_ || socket_->bytesToWrite() > 0) {
        return;
    }
    sendingShutDown_ = true;
    ::shutdown(static_cast<int>(socket_->socketDescriptor()), SHUT_WR);
}

void SocketControl::FinishGoodbye() {
    if (state_ != LinkState::SayingGoodbye) return;
    Close();
    emit goodbyeFinished();
}

void SocketControl::Close() {
    connectTimer_.stop();
    trialTimer_.stop();
    goodbyeTimer_.stop();
    server_.close();
    state_ = LinkState::Closed;
    DropSocket();
}

void SocketControl::DropSocket() {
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
