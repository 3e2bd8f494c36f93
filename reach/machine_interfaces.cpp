// SPDX-License-Identifier: MIT
// Picking this machine's interfaces by what a use needs of them.
#include "reach/machine_interfaces.h"

// Filters a new enumeration by interface flags on each call, and separately tests one interface
// for an address family; nothing is kept, so a change in the network shows only when asked again.
QList<QNetworkInterface> MachineInterfaces(InterfaceNeeds needs) {
    QList<QNetworkInterface> chosen;
    for (const QNetworkInterface& networkInterface : QNetworkInterface::allInterfaces()) {
        const QNetworkInterface::InterfaceFlags flags = networkInterface.flags();
        // A need left false excludes nothing: with running false, an interface passes with or
        // without IsRunning.
        if (flags.testFlag(QNetworkInterface::IsUp) &&
            !flags.testFlag(QNetworkInterface::IsLoopBack) &&
            (!needs.running || flags.testFlag(QNetworkInterface::IsRunning)) &&
            (!needs.multicast || flags.testFlag(QNetworkInterface::CanMulticast))) {
            chosen.append(networkInterface);
        }
    }
    return chosen;
}

bool HasAddressOf(const QNetworkInterface& networkInterface,
                  QAbstractSocket::NetworkLayerProtocol family) {
    for (const QNetworkAddressEntry& entry : networkInterface.addressEntries()) {
        if (entry.ip().protocol() == family) return true;
    }
    // Reached as well when the interface has no addresses.
    return false;
}
