// SPDX-License-Identifier: MIT
// The waiting host's beacon: once a second, a datagram to the LAN beacon's IPv4 and IPv6 groups
// on every interface that can carry it, with a hop limit of 1, so that it stays on the local
// network (protocol/lan_beacon.h has its format).
#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <QUdpSocket>
#include <cstdint>
#include <string>

class LanBeaconSender : public QObject {
    Q_OBJECT

  public:
    static constexpr int IntervalMs = 1000;

    explicit LanBeaconSender(QObject* parent = nullptr);

    // Announces the game on this TCP port under this name at once and then every IntervalMs,
    // until Stop; a second call announces the new beacon instead.
    void Start(std::uint16_t port, const std::string& name);
    // Sends nothing more.
    void Stop();
    bool IsAnnouncing() const;

  private:
    void Announce();

    QByteArray datagram_;
    QUdpSocket ipv4_;
    QUdpSocket ipv6_;
    QTimer timer_;
};
