// SPDX-License-Identifier: MIT
// The socket control: one TCP link to the other player, on sockets that it owns and watches in
// Qt's event loop (link/tcp_socket.h, link/tcp_listener.h). The server listens on
// every local address and takes one client: a connection that comes in is on trial until its
// first whole message arrives, and one that leaves or stays silent is dropped while listening
// goes on. The client connects to a host name or an IPv4 or IPv6 address. The control reads the
// byte stream a bounded piece per turn of the event loop and hands on whole messages; it keeps
// what waits to be sent bounded, and says goodbye with a half-close that lets the last messages
// arrive.
#pragma once

#include <QByteArrayView>
#include <QHostInfo>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/listen_error.h"
#include "link/link_timeouts.h"
#include "link/tcp_listener.h"
#include "link/tcp_socket.h"
#include "protocol/message_reader.h"

class SocketControl : public QObject {
    Q_OBJECT

  public:
    // At most this much is read and applied per turn of the event loop; the rest waits in the
    // system, which holds up the other side once full, so that a flood from the other side
    // neither holds up the ticks nor fills the memory.
    static constexpr qint64 ReadPerTurnBytes = 64 * 1024;
    // While more than this waits to be sent, messages that the next one replaces are dropped.
    static constexpr qint64 MaxQueuedBytes = 64 * 1024;

    explicit SocketControl(LinkTimeouts timeouts = {}, QObject* parent = nullptr);

    bool IsConnected() const;

    // Starts listening and returns at once; a failure is reported by listenFailed.
    void Listen(std::uint16_t port);
    // Starts connecting and returns at once; the outcome is reported by connected or connectFailed.
    void Connect(const QString& host, std::uint16_t port);
    // Sends at once, without waiting to gather more, while the link is connected; otherwise
    // does nothing.
    void SendData(QByteArrayView bytes);
    // As SendData, but drops the bytes while more than MaxQueuedBytes wait to be sent.
    void SendDataIfRoom(QByteArrayView bytes);
    // While on, what arrives on the connected link waits, without waking the event loop, until
    // ReadArrived is called; a close or a failure of the link is then noticed too. Off, it is
    // read as it arrives. A new link starts off.
    void ReadOnlyWhenAsked(bool onlyWhenAsked);
    // Reads what has arrived and reports it as it would on arrival.
    void ReadArrived();
    // Closes the link or stops listening; reports nothing more.
    void Close();
    // Closes the link after a goodbye: stops sending once everything sent has gone out, drops
    // whatever still arrives, and closes when the other side has closed its end or the goodbye
    // time-out have passed. Reports goodbyeFinished then, and nothing else; without a link at once.
    void CloseAfterGoodbye();

  signals:
    // Server: a connection came in and is on trial; the server may already send to it.
    void connectionOnTrial();
    // Server: the connection on trial has sent its first whole message, which messageReceived
    // hands on next; it is the client now.
    void clientArrived();
    // Server: the connection on trial left or stayed silent and was dropped; listening goes on.
    void trialEnded();
    void connected();
    // The attempt failed, for the reason given in a few words: the system's, or the time-out.
    void connectFailed(const QString& reason);
    void listenFailed(ListenError error, const QString& detail);
    // Bytes have arrived from the other player, whole messages or not.
    void dataArrived();
    // One whole message from the other player, its texts as UTF-8.
    void messageReceived(const Message& message);
    // The connected link was closed or broken by the other side.
    void linkLost();
    // The link that CloseAfterGoodbye closed is closed.
    void goodbyeFinished();

  private:
    enum class LinkState { Closed, Listening, OnTrial, Connecting, Connected, SayingGoodbye };

    void StartListening();
    void AcceptClient();
    void EndTrial();
    void OnHostFound(const QHostInfo& host);
    void StartConnecting(const QList<QHostAddress>& addresses);
    void UseSocket(TcpSocket* socket);
    void OnConnected();
    void ReadWaitingData();
    void ApplyMessages(std::string_view bytes);
    void OnStreamEnded();
    void FailConnecting(const QString& reason);
    void FinishGoodbye();
    void StopLookingUpHost();
    void DropSocket();

    TcpListener listener_;
    QPointer<TcpSocket> socket_;
    QTimer connectTimer_;
    QTimer trialTimer_;
    QTimer goodbyeTimer_;
    MessageReader reader_;
    // Where each turn reads what has come, made once.
    std::vector<char> delivery_;
    LinkState state_ = LinkState::Closed;
    std::uint16_t listenPort_ = 0;
    std::uint16_t connectPort_ = 0;
    // The name lookup under way, or -1.
    int lookupId_ = -1;
    bool readOnlyWhenAsked_ = false;
};
