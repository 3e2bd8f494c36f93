// SPDX-License-Identifier: MIT
// Listening for the LAN beacon and keeping the list of the games heard lately.
#include "reach/lan/lan_games_listener.h"

#include <QNetworkDatagram>
#include <algorithm>
#include <optional>

#include "protocol/lan_beacon.h"
#include "reach/machine_interfaces.h"
#include "reach/reach_log.h"

namespace {

// How often the list is checked for games that have gone quiet.
constexpr int MostForgetCheckMs = 250;

}  // namespace

LanGamesListener::LanGamesListener(int forgetAfterMs, QObject* parent)
    : QObject(parent), forgetAfterMs_(forgetAfterMs), ipv4_(this), ipv6_(this), forgetTimer_(this) {
    forgetTimer_.setInterval(std::clamp(forgetAfterMs_ / 4, 1, MostForgetCheckMs));
    connect(&forgetTimer_, &QTimer::timeout, this, &LanGamesListener::ForgetSilentGames);
    connect(&ipv4_, &QUdpSocket::readyRead, this, [this] { ReadSome(ipv4_); });
    connect(&ipv6_, &QUdpSocket::readyRead, this, [this] { ReadSome(ipv6_); });
}

bool LanGamesListener::Start() {
    Stop();
    const bool ipv4 =
        OpenListener(ipv4_, QHostAddress(QHostAddress::AnyIPv4), QHostAddress(LanBeaconGroupIpv4));
    const bool ipv6 =
        OpenListener(ipv6_, QHostAddress(QHostAddress::AnyIPv6), QHostAddress(LanBeaconGroupIpv6));
    clock_.start();
    if (ipv4 || ipv6) forgetTimer_.start();
    return ipv4 || ipv6;
}

// Shares the port, so that two copies of the game on one machine both hear the beacons; joins
// the group on every interface that has an address of its family.
bool LanGamesListener::OpenListener(QUdpSocket& socket, const QHostAddress& any,
                                    const QHostAddress& group) {
    if (!socket.bind(any, LanBeaconPort,
                     QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        qCInfo(lcReach) << "games list: no socket on" << any.toString() << "port" << LanBeaconPort
                        << ":" << socket.errorString();
        return false;
    }
    bool joined = false;
    for (const QNetworkInterface& networkInterface : MachineInterfaces(MulticastInterfaces)) {
        if (!HasAddressOf(networkInterface, group.protocol())) continue;
        const bool joinedHere = socket.joinMulticastGroup(group, networkInterface);
        qCInfo(lcReach).nospace() << "games list: " << (joinedHere ? "joined " : "could not join ")
                                  << group.toString() << " on " << networkInterface.name()
                                  << (joinedHere ? QString() : ": " + socket.errorString());
        joined = joinedHere || joined;
    }
    if (!joined) socket.close();
    return joined;
}

void LanGamesListener::Stop() {
    forgetTimer_.stop();
    ipv4_.close();
    ipv6_.close();
    const bool hadGames = !list_.heard.empty();
    list_.heard.clear();
    if (hadGames) emit gamesChanged();
}

bool LanGamesListener::IsListening() const { return forgetTimer_.isActive(); }

std::vector<LanGame> LanGamesListener::Games() const { return ListedLanGames(list_); }

void LanGamesListener::ReadSome(QUdpSocket& socket) {
    QElapsedTimer working;
    working.start();
    bool changed = false;
    for (int read = 0; read < ReadPerTurnDatagrams && socket.hasPendingDatagrams() &&
                       !working.hasExpired(ReadPerTurnMs);
         ++read) {
        // One byte more than a beacon may have, so that a longer datagram shows as too long.
        const QNetworkDatagram datagram = socket.receiveDatagram(MaxLanBeaconBytes + 1);
        changed = TakeDatagram(datagram.data(), datagram.senderAddress()) || changed;
    }
    // The window is told once a turn, however many games a flood brought or took away.
    if (changed) emit gamesChanged();
    bool& queued = &socket == &ipv4_ ? ipv4ReadQueued_ : ipv6ReadQueued_;
    if (socket.hasPendingDatagrams() && !queued) {
        queued = true;
        QTimer::singleShot(0, this, [this, &socket, &queued] {
            queued = false;
            if (socket.state() == QAbstractSocket::BoundState) ReadSome(socket);
        });
    }
}

bool LanGamesListener::TakeDatagram(const QByteArray& bytes, const QHostAddress& sender) {
    const std::optional<LanBeacon> beacon = ParseLanBeacon(bytes.toStdString());
    if (!beacon) {
        qCDebug(lcReach) << "games list: a datagram from" << sender.toString() << "of"
                         << bytes.size() << "bytes is no beacon; dropped";
    }
    return beacon && TakeLanBeacon(list_, *beacon, sender, clock_.elapsed(), forgetAfterMs_);
}

void LanGamesListener::ForgetSilentGames() {
    if (ForgetSilentLanGames(list_, clock_.elapsed(), forgetAfterMs_)) emit gamesChanged();
}
