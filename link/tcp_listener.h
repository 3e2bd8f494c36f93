// SPDX-License-Identifier: MIT
// A listening TCP socket on every IPv4 and IPv6 address of this machine (one dual-stack socket,
// or IPv4 alone where the system has no IPv6), on a non-blocking descriptor that the link owns
// and watches with its own notifier.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <cstdint>

class TcpSocket;

class TcpListener : public QObject {
    Q_OBJECT

  public:
    explicit TcpListener(QObject* parent = nullptr);
    ~TcpListener() override;

    // Listens on the port; gives 0, or the system's error number when it cannot.
    int Listen(std::uint16_t port);
    // Takes the connection that waits, or gives nullptr when none does.
    TcpSocket* Accept(QObject* parent);
    // Stops listening; connections that came in meanwhile and were not taken are refused.
    void Close();

  signals:
    // A connection waits to be taken.
    void incoming();

  private:
    QSocketNotifier notifier_{QSocketNotifier::Read};
    int descriptor_ = -1;
};
