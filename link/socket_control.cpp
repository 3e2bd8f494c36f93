// SPDX-License-Identifier: MIT
// The socket control's states: listening, a connection on trial, connecting, connected, saying
// goodbye and closed; and its bounded reading and sending.
#include "link/socket_control.h"

#include <QHostAddress>
#include <cerrno>
#include <cstddef>

#include "link/socket_error_text.h"

namespace {

ListenError ListenErrorOf(int error) {
    switch (error) {
        case EADDRINUSE:
            return ListenError::PortInUse;
        case EACCES:
            return ListenError::AccessDenied;
        default:
            return ListenError::Other;
    }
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
    : QObject(parent), delivery_(static_cast<std::size_t>(ReadPerTurnBytes)) {
    connect(&listener_, &TcpListener::incoming, this, &SocketControl::AcceptClient);
    MakeSingleShot(connectTimer_, timeouts.connectMs);
    connect(&connectTimer_, &QTimer::timeout, this,
            [this, timeouts] { FailConnecting(TimedOutReason(timeouts.connectMs)); });
    MakeSingleShot(trialTimer_, timeouts.trialMs);
    connect(&trialTimer_, &QTimer::timeout, this, &SocketControl::EndTrial);
    MakeSingleShot(goodbyeTimer_, timeouts.goodbyeMs);
    connect(&goodbyeTimer_, &QTimer::timeout, this, &SocketControl::FinishGoodbye);
}

bool SocketControl::IsConnected() const {
    return (state_ == LinkState::OnTrial || state_ == LinkState::Connected) && socket_ &&
           socket_->IsConnected();
}

void SocketControl::Listen(std::uint16_t port) {
    Close();
    listenPort_ = port;
    StartListening();
}

void SocketControl::StartListening() {
    state_ = LinkState::Listening;
    const int error = listener_.Listen(listenPort_);
    if (error == 0) return;
    state_ = LinkState::Closed;
    const ListenError kind = ListenErrorOf(error);
    const QString detail = SocketErrorText(error);
    // Reported after the caller has returned, as every outcome of the link is.
    QTimer::singleShot(0, this, [this, kind, detail] { emit listenFailed(kind, detail); });
}

void SocketControl::AcceptClient() {
    TcpSocket* client = listener_.Accept(this);
    if (client == nullptr) return;
    // While one connection is on trial or playing nobody else may join: closing the listener
    // stops the listening and refuses any other connection that came in meanwhile.
    listener_.Close();
    UseSocket(client);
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
    state_ = LinkState::Connecting;
    connectPort_ = port;
    connectTimer_.start();
    // An address is taken as it is written: a lookup would ask the resolver for its name.
    if (QHostAddress address; address.setAddress(host)) {
        StartConnecting({address});
        return;
    }
    lookupId_ = QHostInfo::lookupHost(host, this, &SocketControl::OnHostFound);
}

void SocketControl::OnHostFound(const QHostInfo& host) {
    if (host.lookupId() != lookupId_) return;
    lookupId_ = -1;
    if (state_ != LinkState::Connecting) return;
    if (host.error() != QHostInfo::NoError || host.addresses().isEmpty()) {
        FailConnecting(QStringLiteral("Host not found"));
        return;
    }
    StartConnecting(host.addresses());
}

void SocketControl::StartConnecting(const QList<QHostAddress>& addresses) {
    auto* socket = new TcpSocket(this);
    UseSocket(socket);
    connect(socket, &TcpSocket::connected, this, &SocketControl::OnConnected);
    connect(socket, &TcpSocket::connectFailed, this, &SocketControl::FailConnecting);
    socket->ConnectTo(addresses, connectPort_);
}

void SocketControl::OnConnected() {
    connectTimer_.stop();
    state_ = LinkState::Connected;
    emit connected();
}

void SocketControl::UseSocket(TcpSocket* socket) {
    socket_ = socket;
    readOnlyWhenAsked_ = false;
    reader_ = MessageReader{};
    connect(socket, &TcpSocket::readable, this, &SocketControl::ReadWaitingData);
}

void SocketControl::SendData(QByteArrayView bytes) {
    if (IsConnected()) socket_->Send(bytes);
}

void SocketControl::SendDataIfRoom(QByteArrayView bytes) {
    if (IsConnected() && socket_->BytesToSend() <= MaxQueuedBytes) socket_->Send(bytes);
}

// One bounded piece per turn: what is left waits in the system, and the watch on arrivals, which
// wakes the event loop for as long as anything waits, brings it at the next turn.
void SocketControl::ReadWaitingData() {
    if (!socket_) return;
    const qint64 received = socket_->Receive(delivery_.data(), ReadPerTurnBytes);
    if (received == 0) return;
    if (received < 0) {
        OnStreamEnded();
        return;
    }
    if (state_ == LinkState::SayingGoodbye) return;
    emit dataArrived();
    if (!socket_) return;
    ApplyMessages(std::string_view(delivery_.data(), static_cast<std::size_t>(received)));
}

void SocketControl::ReadOnlyWhenAsked(bool onlyWhenAsked) {
    if (onlyWhenAsked == readOnlyWhenAsked_) return;
    readOnlyWhenAsked_ = onlyWhenAsked;
    if (socket_ && state_ == LinkState::Connected) socket_->WatchArrivals(!onlyWhenAsked);
}

// The watch is off, so a close or a failure of the link waits here too, and is met by the read
// as it would be on arrival.
void SocketControl::ReadArrived() {
    if (readOnlyWhenAsked_ && state_ == LinkState::Connected) ReadWaitingData();
}

void SocketControl::ApplyMessages(std::string_view bytes) {
    const TcpSocket* socket = socket_;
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

// The other side closed its end, or the link failed, without our closing it. Everything that
// came before has been read by then.
void SocketControl::OnStreamEnded() {
    if (state_ == LinkState::SayingGoodbye) {
        FinishGoodbye();
        return;
    }
    if (state_ == LinkState::OnTrial) {
        EndTrial();
        return;
    }
    if (state_ != LinkState::Connected) return;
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

// The other side then reads the end of the stream after the goodbye, while this side keeps
// reading, so that its system never answers the other side's last messages with a reset and the
// goodbye is sent again if it was lost.
void SocketControl::CloseAfterGoodbye() {
    if (!IsConnected()) {
        Close();
        QTimer::singleShot(0, this, [this] { emit goodbyeFinished(); });
        return;
    }
    // What arrived before the goodbye is dropped as well, as it is read.
    ReadOnlyWhenAsked(false);
    state_ = LinkState::SayingGoodbye;
    trialTimer_.stop();
    goodbyeTimer_.start();
    socket_->ShutDownSendingOnceSent();
}

void SocketControl::FinishGoodbye() {
    if (state_ != LinkState::SayingGoodbye) return;
    Close();
    emit goodbyeFinished();
}

void SocketControl::Close() {
    StopLookingUpHost();
    connectTimer_.stop();
    trialTimer_.stop();
    goodbyeTimer_.stop();
    listener_.Close();
    state_ = LinkState::Closed;
    DropSocket();
}

void SocketControl::StopLookingUpHost() {
    if (lookupId_ < 0) return;
    QHostInfo::abortHostLookup(lookupId_);
    lookupId_ = -1;
}

// The socket may be the one whose signal brought us here, so it goes once that has returned.
void SocketControl::DropSocket() {
    if (!socket_) return;
    TcpSocket* socket = socket_;
    socket_ = nullptr;
    socket->disconnect(this);
    socket->Close();
    socket->deleteLater();
}
