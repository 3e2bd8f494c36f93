// SPDX-License-Identifier: MIT
// The network interfaces that the LAN beacon goes out on and is listened for on.
#pragma once

#include <QList>
#include <QNetworkInterface>

// Every interface that is up, running and able to multicast, loopback left out: each one, not
// the one that the routing table would pick, as a second interface may hold the default route.
QList<QNetworkInterface> MulticastInterfaces();

// Whether the interface has an address of that family, without which it can neither send to
// nor join that family's group.
bool HasAddressOf(const QNetworkInterface& networkInterface,
                  QAbstractSocket::NetworkLayerProtocol family);
