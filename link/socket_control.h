// SPDX-License-Identifier: MIT
// The socket control: one TCP link to the other player, on sockets that it owns and watches in
// Qt's event loop (link/tcp_socket.h, link/tcp_listener.h). The server listens on
// every local address and takes one client: each connection that comes in is on trial until it
// introduces itself with a SETUP, as a player's copy of the game does first of all; one that
// leaves or stays silent is dropped, and listening goes on meanwhile, so that no stranger can
// keep the player out. The client connects to a host name or an IPv4 or IPv6 address. The
// control reads the byte stream in bounded pieces and hands on whole messages; it keeps what
// waits to be sent thin, and says goodbye with a half-close that lets the last messages
// arrive.
#pragma once

#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QHostInfo>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/listen_error.h"
#include "link/link_timeouts.h"
#include "link/tcp_listener.h"
#include "link/tcp_socket.h"
#include "protocol/message_reader.h"
#include "protocol/messages.h"

class SocketControl : public QObject {
    Q_OBJECT

  public:
    // What has arrived is read until none is left, but at most this much, and for at most
    // ReadPerTurnUs, per turn of the event loop; the rest waits in the system, which holds up the
    // other side once full, so that a flood from the other side neither holds up the ticks nor
    // fills the memory, and a message behind it is not kept waiting long. A tick reads first
    // and then takes the time for its pass, so the tick's read and a read just before it must
    // end together within the millisecond in which the tick falls due, or the next one comes a
    // millisecond late.
    static constexpr qint64 ReadPerTurnBytes = 1024 * 1024;
    static constexpr qint64 ReadPerTurnUs = 300;
    // What one read from the system takes at most; reading a piece of MOVEs or junk takes tens
    // of microseconds, so the time is checked often enough.
    static constexpr qint64 ReadPieceBytes = 16 * 1024;
    // At most this many connections are on trial at once; the oldest goes when one more comes.
    static constexpr std::size_t MostOnTrial = 8;

    explicit SocketControl(LinkTimeouts timeouts = {}, QObject* parent = nullptr);

    bool IsConnected() const;
    // Server: listening for connections, from a Listen that succeeded until the client arrives.
    bool IsListening() const;

    // Starts listening and returns at once; a failure is reported by listenFailed.
    void Listen(std::uint16_t port);
    // Starts connecting and returns at once; the outcome is reported by connected or connectFailed.
    void Connect(const QString& host, std::uint16_t port);
    // Sends at once, without waiting to gather more, while the link is connected; otherwise
    // does nothing.
    void SendData(QByteArrayView bytes);
    // As SendData, for a message that the next one replaces (a MOVE): while the system has not
    // sent all it was handed, only the newest waits, so that the link carries no more than what
    // is in flight and a stalled link is sent again soon once it is back.
    void SendLatest(QByteArrayView bytes);
    // Told when play starts and when it ends. While the game plays it reads at its ticks: what
    // arrives on the connected link waits, without waking the event loop, until ReadArrived is
    // called, and a close or a failure of the link is noticed then too. Otherwise what arrives
    // is read as it comes. A new link starts out of play.
    void ReadAtTicks(bool playing);
    // Reads what has arrived until now, within the bounds of one turn, and reports it; the one
    // way in to a read, for the watch on arrivals and for the game's ticks alike.
    void ReadArrived();
    // How far the other player has acknowledged what was sent over the connected link, as the
    // system tells in one call; nothing without a connected link.
    std::optional<TcpSocket::SendingProgress> SendingProgress() const;
    // Server: takes a connection that came in some other way than through the listener (a
    // relay's) on the same trial as those that the listener accepts, and owns it from now; one
    // that comes while nobody is waited for is closed.
    void TakeVisitor(TcpSocket* socket);
    // Closes the link or stops listening; reports nothing more.
    void Close();
    // Closes the link after a goodbye: stops sending once everything sent has gone out, drops
    // whatever still arrives, and closes when the other side has closed its end or the goodbye
    // time-out have passed. Reports goodbyeFinished then, and nothing else; without a link at once.
    void CloseAfterGoodbye();

  signals:
    // Server: a connection came in and is on trial; what is sent while this is reported goes to
    // that connection alone.
    void connectionOnTrial();
    // Server: a connection on trial has introduced itself with a SETUP, which messageReceived
    // hands on next; it is the client now, every other connection on trial is closed and
    // listening stops.
    void clientArrived();
    // Server: a connection on trial left, stayed silent or gave way to a newer one and was
    // dropped; listening goes on.
    void trialEnded();
    void connected();
    // The attempt failed, for the reason given in a few words: the system's, or the time-out.
    void connectFailed(const QString& reason);
    void listenFailed(ListenError error, const QString& detail);
    // Bytes have arrived from the other player, whole messages or not.
    void dataArrived();
    // One whole message from the other player, its texts as UTF-8. Of MOVEs read together one
    // right after another only the last is reported, since it replaces the ones before it.
    void messageReceived(const Message& message);
    // The connected link was closed or broken by the other side.
    void linkLost();
    // The link that CloseAfterGoodbye closed is closed.
    void goodbyeFinished();

  private:
    enum class LinkState { Closed, Listening, Connecting, Connected, SayingGoodbye };

    // A connection that came in while the server waits and has not introduced itself yet.
    struct Visitor {
        TcpSocket* socket;
        MessageReader reader;
        QDeadlineTimer trialEnd;
        // Where it came from, for the log, kept while the socket may no longer tell.
        QString peer;
    };

    void StartListening();
    void AcceptVisitors();
    void PutOnTrial(TcpSocket* socket);
    void ReadVisitor(TcpSocket* socket);
    void Admit(std::deque<Visitor>::iterator visitor, std::vector<Message> messages);
    void EndTrialsThatAreOver();
    // Why a trial ended without a SETUP, for the log.
    enum class TrialEnd { Closed, Silent, GaveWay };
    void DropVisitor(std::deque<Visitor>::iterator visitor, TrialEnd why);
    void DropVisitors();
    void ArmTrialTimer();
    void OnHostFound(const QHostInfo& host);
    void StartConnecting(const QList<QHostAddress>& addresses);
    void UseSocket(TcpSocket* socket);
    void OnConnected();
    // Reads and applies what has arrived, within the bounds of one turn. Gives whether the
    // socket was left empty, or the link ended or was closed meanwhile.
    bool ReadWithinBounds();
    void ApplyMessages(std::string_view bytes);
    void OnStreamEnded();
    void FailConnecting(const QString& reason);
    void FinishGoodbye();
    void StopLookingUpHost();
    void DropSocket();

    TcpListener listener_;
    QPointer<TcpSocket> socket_;
    // Oldest first.
    std::deque<Visitor> visitors_;
    // The visitor being introduced to, while connectionOnTrial is reported.
    TcpSocket* introducing_ = nullptr;
    int trialMs_;
    QTimer connectTimer_;
    QTimer trialTimer_;
    QTimer goodbyeTimer_;
    MessageReader reader_;
    // Where each turn reads what has come, made once.
    std::vector<char> delivery_;
    // The messages of a delivery in play, their room kept from one delivery to the next.
    std::vector<Message> messages_;
    LinkState state_ = LinkState::Closed;
    std::uint16_t listenPort_ = 0;
    std::uint16_t connectPort_ = 0;
    // The name lookup under way, or -1.
    int lookupId_ = -1;
    bool readsAtTicks_ = false;
};
