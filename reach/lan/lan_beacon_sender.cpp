// SPDX-License-Identifier: MIT
// Sending the waiting host's beacon on each interface in turn.
#include "reach/lan/lan_beacon_sender.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QVariant>

#include "protocol/lan_beacon.h"
#include "reach/machine_interfaces.h"
#include "reach/reach_log.h"

namespace {

// One number for this run of the program, so that a joining player tells two hosts with the
// same name apart, and one host heard over IPv4 and IPv6 is one game.
std::uint64_t ThisRunsInstance() {
    static const std::uint64_t instance = QRandomGenerator::system()->generate64();
    return instance;
}

// A socket of its own for each family, from any port, whose datagrams go no further than one hop.
bool OpenSender(QUdpSocket& socket, const QHostAddress& any) {
    if (socket.state() == QAbstractSocket::BoundState) return true;
    if (!socket.bind(any, 0)) {
        qCInfo(lcReach) << "beacon: no socket for" << any.toString() << ":" << socket.errorString();
        return false;
    }
    socket.setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
    qCInfo(lcReach) << "beacon: sending from" << any.toString() << "port" << socket.localPort();
    return true;
}

// The datagram that names the addresses the beacon leaves this interface from, so that a listener
// that hears the host over both families lists it once; nothing where there is none to name.
QByteArray NamedAddresses(const QNetworkInterface& networkInterface) {
    LanBeacon beacon{
        .instance = ThisRunsInstance(), .port = 0, .name = {}, .kind = LanBeaconKind::Addresses};
    for (const QNetworkAddressEntry& entry : networkInterface.addressEntries()) {
        QHostAddress address = entry.ip();
        address.setScopeId(QString());
        const QString text = address.toString();
        if (address.isNull() || text.size() > static_cast<qsizetype>(MostLanAddressChars)) continue;
        if (beacon.addresses.size() < MostNamedLanAddresses) {
            beacon.addresses.push_back(text.toStdString());
        }
    }
    if (beacon.addresses.empty()) return {};
    return QByteArray::fromStdString(BuildLanBeacon(beacon));
}

}  // namespace

LanBeaconSender::LanBeaconSender(QObject* parent)
    : QObject(parent),
      goodbye_(QByteArray::fromStdString(BuildLanBeacon({.instance = ThisRunsInstance(),
                                                         .port = 0,
                                                         .name = {},
                                                         .kind = LanBeaconKind::Goodbye}))),
      ipv4_(this),
      ipv6_(this),
      timer_(this) {
    timer_.setInterval(IntervalMs);
    connect(&timer_, &QTimer::timeout, this, &LanBeaconSender::Announce);
}

void LanBeaconSender::Start(std::uint16_t port, const std::string& name) {
    const QByteArray datagram = QByteArray::fromStdString(
        BuildLanBeacon({.instance = ThisRunsInstance(), .port = port, .name = name}));
    // The listeners keep an entry's port and name, so the old ones must go first.
    if (IsAnnouncing() && datagram != datagram_) SendEverywhere(goodbye_);
    datagram_ = datagram;
    name_ = QString::fromStdString(name);
    port_ = port;
    OpenSender(ipv4_, QHostAddress(QHostAddress::AnyIPv4));
    // Where IPv6 is off, the IPv4 socket announces alone.
    OpenSender(ipv6_, QHostAddress(QHostAddress::AnyIPv6));
    timer_.start();
    Announce();
}

void LanBeaconSender::Stop() {
    if (IsAnnouncing()) SendEverywhere(goodbye_);
    timer_.stop();
    ipv4_.close();
    ipv6_.close();
    if (heard_) {
        heard_ = false;
        emit heardChanged(false);
    }
}

bool LanBeaconSender::IsAnnouncing() const { return timer_.isActive(); }

void LanBeaconSender::Announce() {
    const bool heard = SendEverywhere(datagram_);
    if (heard == heard_) return;
    qCInfo(lcReach) << (heard ? "beacon: goes out on an interface again"
                              : "beacon: could be sent on no interface");
    heard_ = heard;
    emit heardChanged(heard_);
}

// A failed send on one interface (one that went down a moment ago) leaves the others to carry
// the beacon; the next second tries again.
// An announcement is followed on each interface by the addresses that it leaves from there.
bool LanBeaconSender::SendEverywhere(const QByteArray& datagram) {
    const QHostAddress ipv4Group(LanBeaconGroupIpv4);
    const QHostAddress ipv6Group(LanBeaconGroupIpv6);
    const bool announcing = datagram != goodbye_;
    bool sent = false;
    for (const QNetworkInterface& networkInterface : MachineInterfaces(MulticastInterfaces)) {
        const QByteArray named = announcing ? NamedAddresses(networkInterface) : QByteArray();
        if (ipv4_.state() == QAbstractSocket::BoundState &&
            HasAddressOf(networkInterface, QAbstractSocket::IPv4Protocol)) {
            ipv4_.setMulticastInterface(networkInterface);
            sent =
                ipv4_.writeDatagram(datagram, ipv4Group, LanBeaconPort) == datagram.size() || sent;
            if (!named.isEmpty()) ipv4_.writeDatagram(named, ipv4Group, LanBeaconPort);
        }
        if (ipv6_.state() == QAbstractSocket::BoundState &&
            HasAddressOf(networkInterface, QAbstractSocket::IPv6Protocol)) {
            ipv6_.setMulticastInterface(networkInterface);
            sent =
                ipv6_.writeDatagram(datagram, ipv6Group, LanBeaconPort) == datagram.size() || sent;
            if (!named.isEmpty()) ipv6_.writeDatagram(named, ipv6Group, LanBeaconPort);
        }
    }
    return sent;
}

WayIn LanBeaconSender::WayInFound() const {
    return {.kind = WayIn::Kind::LanBeacon,
            .reason = heard_ ? WayIn::Reason::None : WayIn::Reason::NotHeard,
            .address = name_,
            .port = port_};
}
