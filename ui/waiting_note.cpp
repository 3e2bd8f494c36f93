// SPDX-License-Identifier: MIT
// Finding this machine's addresses for the host's waiting note, and its words.
#include "ui/waiting_note.h"

#include <QNetworkInterface>

QList<QHostAddress> MachineAddresses() {
    QList<QHostAddress> addresses;
    for (const QNetworkInterface& networkInterface : QNetworkInterface::allInterfaces()) {
        const QNetworkInterface::InterfaceFlags flags = networkInterface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) ||
            !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack)) {
            continue;
        }
        for (const QNetworkAddressEntry& entry : networkInterface.addressEntries()) {
            addresses.append(entry.ip());
        }
    }
    return addresses;
}

QList<QHostAddress> AddressesForOthers(const QList<QHostAddress>& addresses) {
    QList<QHostAddress> ipv4;
    QList<QHostAddress> ipv6;
    QList<QHostAddress> linkLocalIpv6;
    for (const QHostAddress& address : addresses) {
        if (address.isLoopback()) continue;
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            ipv4.append(address);
        } else if (address.isLinkLocal()) {
            linkLocalIpv6.append(address);
        } else {
            ipv6.append(address);
        }
    }
    QList<QHostAddress> chosen = ipv4 + ipv6;
    if (chosen.isEmpty()) chosen = linkLocalIpv6;
    return chosen.mid(0, MostAddressesShown);
}

QStringList WaitingNote(std::uint16_t port, const QList<QHostAddress>& addresses) {
    QStringList lines{QString("Waiting on port %1").arg(port), "Others can connect to:"};
    for (const QHostAddress& address : addresses) lines.append(address.toString());
    if (addresses.isEmpty()) lines.append("only this machine: 127.0.0.1");
    return lines;
}

QStringList WrappedToWidth(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines;
    QString line;
    for (const QString& word : text.split(' ')) {
        const QString longer = line.isEmpty() ? word : line + ' ' + word;
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            lines.append(line);
            line = word;
        } else {
            line = longer;
        }
    }
    lines.append(line);
    return lines;
}

QStringList NoteWithin(QStringList waitingNote, const QStringList& following) {
    constexpr int KeptLines = WaitingNoteLinesBeforeAddresses + 1;
    while (waitingNote.size() > KeptLines && waitingNote.size() + following.size() > MostNoteLines) {
        waitingNote.removeLast();
    }
    return waitingNote + following;
}
