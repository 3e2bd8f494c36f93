// SPDX-License-Identifier: MIT
// Finding the interface of the default route in the kernel's routing table, and its address.
#include "reach/lan_address.h"

#include <QFile>
#include <QNetworkInterface>

#include "reach/machine_interfaces.h"

namespace {

// The interface of the IPv4 default route, read from Linux's /proc/net/route, whose lines are
// "Iface Destination Gateway Flags ..." in hexadecimal; empty elsewhere or without one.
QString DefaultRouteInterface() {
    QFile table(QStringLiteral("/proc/net/route"));
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    table.readLine();
    while (!table.atEnd()) {
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        if (fields.size() > 2 && fields[1] == "00000000" && fields[2] != "00000000") {
            return QString::fromLatin1(fields[0]);
        }
    }
    return {};
}

QString FirstIpv4(const QNetworkInterface& networkInterface) {
    for (const QNetworkAddressEntry& entry : networkInterface.addressEntries()) {
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) return entry.ip().toString();
    }
    return {};
}

}  // namespace

QString LanAddress() {
    const QString routed = DefaultRouteInterface();
    if (!routed.isEmpty()) {
        const QString address = FirstIpv4(QNetworkInterface::interfaceFromName(routed));
        if (!address.isEmpty()) return address;
    }
    for (const QNetworkInterface& networkInterface : MachineInterfaces(UpInterfaces)) {
        const QString address = FirstIpv4(networkInterface);
        if (!address.isEmpty()) return address;
    }
    return {};
}
