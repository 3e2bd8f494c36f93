// SPDX-License-Identifier: MIT
// What the tests of the games on this network need: knowing that they run in the namespace made
// for them, and a stranger's beacons sent straight to the beacon's port.
#pragma once

#include <QNetworkInterface>
#include <QUdpSocket>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "protocol/lan_beacon.h"

// Whether this process runs in the namespace that in_lan_netns.sh makes: the loopback and its
// veth pair, nothing else, so that nothing joined or sent here reaches another machine.
inline bool InLanTestNamespace() {
    std::set<QString> others;
    for (const QNetworkInterface& face : QNetworkInterface::allInterfaces()) {
        if (!face.flags().testFlag(QNetworkInterface::IsLoopBack)) others.insert(face.name());
    }
    return others == std::set<QString>{"bixolan0", "bixolan1"};
}

inline std::string Beacon(std::uint64_t instance, int port, const std::string& name) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(instance));
    return std::string("BIXO-LAN 1 A ") + hex + " " + std::to_string(port) + " " + name;
}

// A stranger on this machine that sends datagrams straight to the beacon's port.
class DatagramSender {
  public:
    DatagramSender() { socket_.bind(QHostAddress(QHostAddress::LocalHost), 0); }
    void Send(const std::string& bytes) {
        socket_.writeDatagram(QByteArray::fromStdString(bytes),
                              QHostAddress(QHostAddress::LocalHost), LanBeaconPort);
    }

  private:
    QUdpSocket socket_;
};
