// SPDX-License-Identifier: MIT
// Listening for the LAN beacon and keeping the list of the games heard lately.
#include "reach/lan_games_listener.h"

#include <QNetworkDatagram>
#include <algorithm>
#include <optional>
#include <string>

#include "protocol/lan_beacon.h"
#include "reach/multicast_interfaces.h"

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
    if (ipv4 || ipv6) forgetTimer_.start();
    return ipv4 || ipv6;
}

// Shares the port, so that two copies of the game on one machine both hear the beacons; joins
// the group on every interface that has an address of its family.
bool LanGamesListener::OpenListener(QUdpSocket& socket, const QHostAddress& any,
                                    const QHostAddress& group) {
    if (!socket.bind(any, LanBeaconPort,
                     QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        return false;
    }
    bool joined = false;
    for (const QNetworkInterface& networkInterface : MulticastInterfaces()) {
        if (HasAddressOf(networkInterface, group.protocol())) {
            joined = socket.joinMulticastGroup(group, networkInterface) || joined;
        }
    }
    if (!joined) socket.close();
    return joined;
}

void LanGamesListener::Stop() {
    forgetTimer_.stop();
    ipv4_.close();
    ipv6_.close();
    const bool hadGames = !heard_.empty();
    heard_.clear();
    if (hadGames) emit gamesChanged();
}

bool LanGamesListener::IsListening() const { return forgetTimer_.isActive(); }

std::vector<LanGame> LanGamesListener::Games() const {
    std::vector<LanGame> games;
    games.reserve(heard_.size());
    for (const Heard& h : heard_) games.push_back(h.game);
    return games;
}

void LanGamesListener::ReadSome(QUdpSocket& socket) {
    QElapsedTimer working;
    working.start();
    for (int read = 0; read < ReadPerTurnDatagrams && socket.hasPendingDatagrams() &&
                       !working.hasExpired(ReadPerTurnMs);
         ++read) {
        // One byte more than a beacon may have, so that a longer datagram shows as too long.
        const QNetworkDatagram datagram = socket.receiveDatagram(MaxLanBeaconBytes + 1);
        TakeDatagram(datagram.data(), datagram.senderAddress());
    }
    bool& queued = &socket == &ipv4_ ? ipv4ReadQueued_ : ipv6ReadQueued_;
    if (socket.hasPendingDatagrams() && !queued) {
        queued = true;
        QTimer::singleShot(0, this, [this, &socket, &queued] {
            queued = false;
            if (socket.state() == QAbstractSocket::BoundState) ReadSome(socket);
        });
    }
}

void LanGamesListener::TakeDatagram(const QByteArray& bytes, const QHostAddress& sender) {
    const std::optional<LanBeacon> beacon = ParseLanBeacon(bytes.toStdString());
    if (!beacon || sender.isNull()) return;
    const LanGame game{.instance = beacon->instance,
                       .name = QString::fromStdString(beacon->name),
                       .address = sender,
                       .port = beacon->port};
    auto known = std::find_if(heard_.begin(), heard_.end(),
                              [&](const Heard& h) { return h.game.instance == game.instance; });
    const bool isNew = known == heard_.end();
    if (isNew) {
        if (heard_.size() >= MostGames) return;
        heard_.push_back({.game = game, .lastHeard = {}, .lastHeardFromListedAddress = {}});
        known = heard_.end() - 1;
    }
    known->lastHeard.start();
    const QHostAddress& listed = known->game.address;
    const bool betterFamily = sender.protocol() == QAbstractSocket::IPv4Protocol &&
                              listed.protocol() != QAbstractSocket::IPv4Protocol;
    LanGame shown = game;
    if (sender == listed || betterFamily ||
        known->lastHeardFromListedAddress.hasExpired(forgetAfterMs_)) {
        known->lastHeardFromListedAddress.start();
    } else {
        shown.address = listed;
    }
    const bool changed = isNew || shown.name != known->game.name ||
                         shown.address != known->game.address || shown.port != known->game.port;
    known->game = shown;
    if (changed) emit gamesChanged();
}

void LanGamesListener::ForgetSilentGames() {
    const auto before = heard_.size();
    std::erase_if(heard_,
                  [this](const Heard& h) { return h.lastHeard.hasExpired(forgetAfterMs_); });
    if (heard_.size() != before) emit gamesChanged();
}
