// SPDX-License-Identifier: MIT
// One TCP connection on a non-blocking descriptor that the link owns, watched by its own read
// and write notifiers in Qt's event loop: connecting to each of a host's addresses in turn,
// sending at once with only what the system does not take queued, a one-slot wait for messages
// that the next one replaces, reading a bounded piece when asked, the half-close, and a close
// that takes what is unread first so that the system closes the connection rather than
// resetting it.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <cstdint>
#include <optional>

class TcpSocket : public QObject {
    Q_OBJECT

  public:
    // How far the other side has acknowledged what this side handed to the system.
    struct SendingProgress {
        std::uint64_t bytesAcknowledged = 0;
        bool awaitingAcknowledgement = false;
    };

    // Unconnected until ConnectTo.
    explicit TcpSocket(QObject* parent = nullptr);
    // Takes over a connected descriptor, as accept gives it.
    TcpSocket(int descriptor, QObject* parent);
    ~TcpSocket() override;

    // Tries the addresses in turn and reports connected or, once the last has failed,
    // connectFailed with the system's reason for that one; either after the caller has returned.
    void ConnectTo(const QList<QHostAddress>& addresses, std::uint16_t port);
    bool IsConnected() const { return descriptor_ >= 0 && !connecting_; }

    // Hands the bytes to the system; what it does not take now waits here and goes as it takes
    // it. A failure to send is not reported here: the next Receive meets the broken link.
    void Send(QByteArrayView bytes);
    // As Send, for a message that the next one replaces: the system takes it only once it has
    // sent all it was handed before, and until then it waits here in one slot, in place of the
    // one that waited there, behind everything given to Send before it.
    void SendLatest(QByteArrayView bytes);
    // What waits here to be sent, the slot included.
    qint64 BytesToSend() const { return unsent_.size() + latest_.size(); }
    // Asks the system, in one call, how much of what it was handed it still holds for want of
    // an acknowledgement; nothing while unconnected or when it cannot say.
    std::optional<SendingProgress> Progress() const;

    // Takes at most size bytes of what has arrived, without waiting. Gives how many, 0 while
    // nothing waits, or -1 at the end of the stream or once the link has failed.
    qint64 Receive(char* into, qint64 size);
    // While on, readable is emitted whenever something has arrived (or the stream has ended);
    // while off, what arrives waits without waking the event loop. On for a new connection.
    void WatchArrivals(bool watch);

    // Which of the addresses handed to ConnectTo the connection reached; null until it has, and
    // for a connection taken over from accept.
    QHostAddress ReachedAddress() const { return IsConnected() ? trying_ : QHostAddress(); }

    // The other side's address and port as the log writes them (192.0.2.1:43, [2001:db8::1]:43),
    // or empty when unconnected.
    QString PeerText() const;

    // Ends the sending side once everything waiting has gone; reading goes on.
    void ShutDownSendingOnceSent();
    // Closes the descriptor at once and forgets what waits to be sent.
    void Close();

  signals:
    void connected();
    void connectFailed(const QString& reason);
    void readable();

  private:
    void Adopt(int descriptor);
    void TryNextAddress();
    void OnWritable();
    void FinishConnecting();
    void SendUnsent();
    // Hands bytes to the system as one record of their own; gives how many it took, 0 when it
    // would not take them now, or -1 once the link has failed.
    qint64 HandOver(QByteArrayView bytes);
    void UpdateWatches();

    QSocketNotifier readNotifier_{QSocketNotifier::Read};
    QSocketNotifier writeNotifier_{QSocketNotifier::Write};
    int descriptor_ = -1;
    bool connecting_ = false;
    bool watchArrivals_ = true;
    bool shutDownWhenSent_ = false;
    bool sendFailed_ = false;
    QByteArray unsent_;
    // The newest message that the next one replaces, waiting for the system to send the rest.
    QByteArray latest_;
    // All that the system has taken to send on this connection.
    std::uint64_t handedOver_ = 0;
    QList<QHostAddress> addresses_;
    // The address being tried, for the log, and once connected the one reached.
    QHostAddress trying_;
    std::uint16_t port_ = 0;
    // Why the last address could not be reached.
    int lastError_ = 0;
};
