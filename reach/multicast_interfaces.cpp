// SPDX-License-Identifier: MIT
// Picking the interfaces that the LAN beacon uses.
#include "reach/multicast_interfaces.h"

// Picks interfaces by four fixed flag tests, and separately tells whether one interface has an
// address of a given family, so that a caller can check both.
QList<QNetworkInterface> MulticastInterfaces() {
    QList<QNetworkInterface> chosen;
    for (const QNetworkInterface& networkInterface : QNetworkInterface::allInterfaces()) {
        const QNetworkInterface::InterfaceFlags flags = networkInterface.flags();
        // Flags say nothing of addresses: an interface chosen here may still fail HasAddressOf for
        // IPv4 or IPv6.
        if (flags.testFlag(QNetworkInterface::IsUp) &&
            flags.testFlag(QNetworkInterface::IsRunning) &&
            flags.testFlag(QNetworkInterface::CanMulticast) &&
            !flags.testFlag(QNetworkInterface::IsLoopBack)) {
            chosen.append(networkInterface);
        }
    }
    return chosen;
}

bool HasAddressOf(const QNetworkInterface& networkInterface,
                  QAbstractSocket::NetworkLayerProtocol family) {
    for (const QNetworkAddressEntry& entry : networkInterface.addressEntries()) {
        // One matching address is enough.
        if (entry.ip().protocol() == family) return true;
    }
    return false;
}
