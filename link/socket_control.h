// The socket control: one TCP link to the other player on Qt Network. The server listens on
// every local address and takes exactly one client; the client connects to a host name or an
// IPv4 or IPv6 address. It owns the reading of the byte stream and hands on whole messages.
#pragma once

#include <QByteArrayView>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cstdint>
#include <string>

#include "listen_error.h"
#include "message_reader.h"

class SocketControl : public QObject {
    Q_OBJECT

  public:
    // A connection attempt that has not succeeded by then has failed.
    static constexpr int ConnectTimeoutMs = 10'000;

    explicit SocketControl(QObject* parent = nullptr);

    bool IsConnected() const;

    // Starts listening and returns at once; a failure is reported by listenFailed.
    void Listen(std::uint16_t port);
    // Starts connecting and returns at once; the outcome is reported by connected or connectFailed.
    void Connect(const QString& host, std::uint16_t port);
    // Sends at once, without waiting to gather more, while the link is connected; otherwise
    // does nothing.
    void SendData(QByteArrayView bytes);
    // Closes the link or stops listening; reports nothing more.
    void Close();

  signals:
    void clientArrived();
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

  private:
    void AcceptClient();
    void UseSocket(QTcpSocket* socket);
    void ReadWaitingData();
    void OnSocketGone();
    void FailConnecting(const QString& reason);

    QTcpServer server_;
    QPointer<QTcpSocket> socket_;
    QTimer connectTimer_;
    MessageReader reader_;
    bool connectedOnce_ = false;
};
