// SPDX-License-Identifier: MIT
// The waiting host's beacon: once a second, a datagram to the LAN beacon's IPv4 and IPv6 groups
// on every interface that can carry it, with a hop limit of 1, so that it stays on the local
// network (protocol/lan_beacon.h has its format), each followed by the addresses that it leaves
// that interface from; and a goodbye the same way when it stops.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <QUdpSocket>
#include <cstdint>
#include <string>

#include "reach/way_in.h"

class LanBeaconSender : public QObject {
    Q_OBJECT

  public:
    static constexpr int IntervalMs = 1000;

    explicit LanBeaconSender(QObject* parent = nullptr);

    // Announces the game on this TCP port under this name at once and then every IntervalMs,
    // until Stop; a second call says goodbye to the old beacon and announces the new one instead.
    void Start(std::uint16_t port, const std::string& name);
    // Says goodbye on every interface, if it was announcing, so that the listeners take the game
    // off their lists at once, and sends nothing more.
    void Stop();
    bool IsAnnouncing() const;
    // The way in that the beacon gives now: the name that it announces and the game's port, or
    // NotHeard while its last round went out on no interface.
    WayIn WayInFound() const;

  signals:
    // The last round of beacons went out on some interface where the one before went out on
    // none, or the other way round.
    void heardChanged(bool heard);

  private:
    void Announce();
    // Sends the datagram to both groups on every interface that can carry them; true when it
    // went out on at least one.
    bool SendEverywhere(const QByteArray& datagram);

    QByteArray datagram_;
    QString name_;
    std::uint16_t port_ = 0;
    const QByteArray goodbye_;
    bool heard_ = false;
    QUdpSocket ipv4_;
    QUdpSocket ipv6_;
    QTimer timer_;
};
