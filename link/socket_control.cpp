// SPDX-License-Identifier: MIT
// The socket control's states: listening, a connection on trial, connecting, connected, saying
// goodbye and closed; and its bounded reading and sending.
#include "link/socket_control.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <utility>
#include <variant>

#include "link/link_log.h"
#include "link/link_texts.h"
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
    if (timeoutMs % 1000 == 0) return QString(TimedOutSecondsText).arg(timeoutMs / 1000);
    return QString(TimedOutMsText).arg(timeoutMs);
}

}  // namespace

SocketControl::SocketControl(LinkTimeouts timeouts, QObject* parent)
    : QObject(parent),
      trialMs_(timeouts.trialMs),
      delivery_(static_cast<std::size_t>(ReadPieceBytes)) {
    connect(&listener_, &TcpListener::incoming, this, &SocketControl::AcceptVisitors);
    MakeSingleShot(connectTimer_, timeouts.connectMs);
    connect(&connectTimer_, &QTimer::timeout, this,
            [this, timeouts] { FailConnecting(TimedOutReason(timeouts.connectMs)); });
    trialTimer_.setSingleShot(true);
    trialTimer_.setTimerType(Qt::PreciseTimer);
    connect(&trialTimer_, &QTimer::timeout, this, &SocketControl::EndTrialsThatAreOver);
    MakeSingleShot(goodbyeTimer_, timeouts.goodbyeMs);
    connect(&goodbyeTimer_, &QTimer::timeout, this, [this] {
        qCInfo(lcLink) << "goodbye: the other side did not close within" << goodbyeTimer_.interval()
                       << "ms; closing";
        FinishGoodbye();
    });
}

bool SocketControl::IsConnected() const {
    return state_ == LinkState::Connected && socket_ && socket_->IsConnected();
}

bool SocketControl::IsListening() const { return state_ == LinkState::Listening; }

std::optional<TcpSocket::SendingProgress> SocketControl::SendingProgress() const {
    if (!IsConnected()) return std::nullopt;
    return socket_->Progress();
}

void SocketControl::Listen(std::uint16_t port) {
    Close();
    listenPort_ = port;
    StartListening();
}

void SocketControl::StartListening() {
    state_ = LinkState::Listening;
    const int error = listener_.Listen(listenPort_);
    if (error == 0) {
        qCInfo(lcLink) << "listening on port" << listenPort_;
        return;
    }
    state_ = LinkState::Closed;
    const ListenError kind = ListenErrorOf(error);
    const QString detail = SocketErrorText(error);
    qCInfo(lcLink).nospace().noquote()
        << "could not listen on port " << listenPort_ << ": " << detail;
    // Reported after the caller has returned, as every outcome of the link is.
    QTimer::singleShot(0, this, [this, kind, detail] { emit listenFailed(kind, detail); });
}

// Every connection that waits is taken on trial.
void SocketControl::AcceptVisitors() {
    while (state_ == LinkState::Listening) {
        TcpSocket* socket = listener_.Accept(this);
        if (socket == nullptr) break;
        PutOnTrial(socket);
    }
}

void SocketControl::TakeVisitor(TcpSocket* socket) {
    if (state_ != LinkState::Listening) {
        qCInfo(lcLink).nospace().noquote()
            << "connection from " << socket->PeerText() << " closed: nobody is waited for";
        socket->Close();
        socket->deleteLater();
        return;
    }
    socket->setParent(this);
    socket->WatchArrivals(true);
    PutOnTrial(socket);
}

// Each visitor has a trial of its own; the oldest gives way once too many are, so that a crowd
// of strangers holds neither the memory nor the player.
void SocketControl::PutOnTrial(TcpSocket* socket) {
    if (visitors_.size() == MostOnTrial) {
        DropVisitor(visitors_.begin(), TrialEnd::GaveWay);
    }
    visitors_.push_back({socket, MessageReader{}, QDeadlineTimer(trialMs_, Qt::PreciseTimer),
                         socket->PeerText()});
    qCInfo(lcLink).nospace().noquote()
        << "connection from " << visitors_.back().peer << " on trial for " << trialMs_
        << " ms (" << visitors_.size() << " on trial)";
    connect(socket, &TcpSocket::readable, this, [this, socket] { ReadVisitor(socket); });
    introducing_ = socket;
    emit connectionOnTrial();
    introducing_ = nullptr;
    ArmTrialTimer();
}

// Only a SETUP introduces a player: whatever comes before it is no introduction and is let
// pass, and it buys no time either.
void SocketControl::ReadVisitor(TcpSocket* socket) {
    const auto visitor = std::find_if(visitors_.begin(), visitors_.end(),
                                      [socket](const Visitor& v) { return v.socket == socket; });
    if (visitor == visitors_.end()) return;
    const qint64 received = socket->Receive(delivery_.data(), ReadPieceBytes);
    if (received == 0) return;
    if (received < 0) {
        DropVisitor(visitor, TrialEnd::Closed);
        ArmTrialTimer();
        return;
    }
    std::vector<Message> messages = ReadMessages(
        visitor->reader, std::string_view(delivery_.data(), static_cast<std::size_t>(received)));
    const auto setup = std::find_if(messages.begin(), messages.end(), [](const Message& message) {
        return std::holds_alternative<SetupMessage>(message);
    });
    if (setup == messages.end()) return;
    messages.erase(messages.begin(), setup);
    Admit(visitor, std::move(messages));
}

// The visitor is the client: nobody else may join now, so the other visitors are closed and the
// listening stops, which refuses any connection that comes after.
void SocketControl::Admit(std::deque<Visitor>::iterator visitor, std::vector<Message> messages) {
    TcpSocket* client = visitor->socket;
    const QString peer = visitor->peer;
    MessageReader reader = std::move(visitor->reader);
    visitors_.erase(visitor);
    client->disconnect(this);
    qCInfo(lcLink).nospace().noquote()
        << "connection from " << peer << " sent a SETUP: it is the client; " << visitors_.size()
        << " other on trial closed, listening stops";
    DropVisitors();
    listener_.Close();
    UseSocket(client);
    reader_ = std::move(reader);
    state_ = LinkState::Connected;
    emit clientArrived();
    for (const Message& message : messages) {
        if (state_ != LinkState::Connected || socket_ != client) return;  // a handler closed it
        emit messageReceived(message);
    }
}

// Visitors that said no SETUP in time are no players: a port scan, a stray program or a copy
// that froze before it could introduce itself.
void SocketControl::EndTrialsThatAreOver() {
    while (!visitors_.empty() && visitors_.front().trialEnd.hasExpired()) {
        DropVisitor(visitors_.begin(), TrialEnd::Silent);
    }
    ArmTrialTimer();
}

void SocketControl::ArmTrialTimer() {
    if (visitors_.empty()) {
        trialTimer_.stop();
        return;
    }
    // All trials are equally long, so the oldest visitor's ends first.
    trialTimer_.start(static_cast<int>(visitors_.front().trialEnd.remainingTime()));
}

void SocketControl::DropVisitor(std::deque<Visitor>::iterator visitor, TrialEnd why) {
    TcpSocket* socket = visitor->socket;
    qCInfo(lcLink).nospace().noquote()
        << "connection from " << visitor->peer << " dropped: "
        << (why == TrialEnd::Closed   ? "it closed before it sent a SETUP"
            : why == TrialEnd::Silent ? "it sent no SETUP in time"
                                      : "it gave way to a newer one");
    visitors_.erase(visitor);
    socket->disconnect(this);
    socket->Close();
    socket->deleteLater();
    emit trialEnded();
}

// Closes every visitor without a word: nobody waits for them any more.
void SocketControl::DropVisitors() {
    for (const Visitor& visitor : visitors_) {
        visitor.socket->disconnect(this);
        visitor.socket->Close();
        visitor.socket->deleteLater();
    }
    visitors_.clear();
    trialTimer_.stop();
}

void SocketControl::Connect(const QString& host, std::uint16_t port) {
    Close();
    state_ = LinkState::Connecting;
    connectPort_ = port;
    connectTimer_.start();
    qCInfo(lcLink).nospace().noquote() << "connecting to " << host << " port " << port
                                       << ", for at most " << connectTimer_.interval() << " ms";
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
        FailConnecting(QString(HostNotFoundText));
        return;
    }
    qCInfo(lcLink) << "the name has" << host.addresses().size() << "addresses";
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
    qCInfo(lcLink).noquote() << "connected to" << socket_->PeerText();
    emit connected();
}

void SocketControl::UseSocket(TcpSocket* socket) {
    socket_ = socket;
    readsAtTicks_ = false;
    reader_ = MessageReader{};
    connect(socket, &TcpSocket::readable, this, &SocketControl::ReadArrived);
}

void SocketControl::SendData(QByteArrayView bytes) {
    if (IsConnected()) {
        socket_->Send(bytes);
    } else if (introducing_ != nullptr) {
        introducing_->Send(bytes);
    }
}

void SocketControl::SendLatest(QByteArrayView bytes) {
    if (IsConnected()) socket_->SendLatest(bytes);
}

// What the bounds of a turn leave waits in the system, and the watch on arrivals, which wakes the
// event loop for as long as anything waits, brings it at the next turn. In play the watch is on
// only until what the last tick left is read, and a close or a failure of the link waits for the
// next tick, which meets it as the watch would have.
void SocketControl::ReadArrived() {
    if (!socket_) return;
    const bool emptied = ReadWithinBounds();
    if (readsAtTicks_ && socket_ && state_ == LinkState::Connected) {
        socket_->WatchArrivals(!emptied);
    }
}

bool SocketControl::ReadWithinBounds() {
    QElapsedTimer working;
    working.start();
    bool told = false;
    constexpr qint64 nanosecondsPerTurn = ReadPerTurnUs * 1000;
    for (qint64 read = 0; read < ReadPerTurnBytes && working.nsecsElapsed() < nanosecondsPerTurn;) {
        if (!socket_) return true;
        const qint64 received = socket_->Receive(delivery_.data(), ReadPieceBytes);
        if (received == 0) return true;
        if (received < 0) {
            OnStreamEnded();
            return true;
        }
        read += received;
        if (state_ != LinkState::SayingGoodbye) {
            if (!std::exchange(told, true)) emit dataArrived();
            ApplyMessages(std::string_view(delivery_.data(), static_cast<std::size_t>(received)));
        }
        // A piece that did not fill the buffer took all that had come: asking again would only
        // cost a call to the system that finds nothing.
        if (received < ReadPieceBytes) return true;
    }
    return false;
}

void SocketControl::ReadAtTicks(bool playing) {
    if (playing == readsAtTicks_) return;
    readsAtTicks_ = playing;
    if (socket_ && state_ == LinkState::Connected) socket_->WatchArrivals(!playing);
}

// The messages' room is taken out while they are handed on, so that a handler that reads again
// cannot change them under the loop, and put back afterwards for the next delivery.
void SocketControl::ApplyMessages(std::string_view bytes) {
    const TcpSocket* socket = socket_;
    std::vector<Message> messages = std::move(messages_);
    ReadLatestMessages(reader_, bytes, messages);
    for (const Message& message : messages) {
        if (state_ != LinkState::Connected || socket_ != socket) break;  // a handler closed it
        emit messageReceived(message);
    }
    messages_ = std::move(messages);
}

// The other side closed its end, or the link failed, without our closing it. Everything that
// came before has been read by then.
void SocketControl::OnStreamEnded() {
    if (state_ == LinkState::SayingGoodbye) {
        qCInfo(lcLink) << "goodbye: the other side closed its end";
        FinishGoodbye();
        return;
    }
    if (state_ != LinkState::Connected) return;
    qCInfo(lcLink) << "link lost: the other side closed it or it broke";
    if (const std::optional<Message> last = FinishReading(reader_)) {
        emit messageReceived(*last);
        if (!socket_ || state_ != LinkState::Connected) return;
    }
    Close();
    emit linkLost();
}

void SocketControl::FailConnecting(const QString& reason) {
    qCInfo(lcLink).noquote() << "connect failed:" << reason;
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
    ReadAtTicks(false);
    qCInfo(lcLink) << "goodbye: sending ends once all is sent, closing when the other side does";
    state_ = LinkState::SayingGoodbye;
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
    goodbyeTimer_.stop();
    DropVisitors();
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
