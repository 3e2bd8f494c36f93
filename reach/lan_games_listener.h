// SPDX-License-Identifier: MIT
// The joining player's ear for the LAN beacon: it listens on the beacon's UDP port in both groups
// on every interface that can carry them, sends nothing, and keeps the games heard lately, one
// entry for each running copy of the game, at most MostGames of them.
#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUdpSocket>
#include <cstdint>
#include <vector>

// A game heard on this network: the host's name, the address that its beacon came from (with
// its interface, for an IPv6 link-local one) and the port that it waits on.
struct LanGame {
    std::uint64_t instance = 0;
    QString name;
    QHostAddress address;
    std::uint16_t port = 0;
};

class LanGamesListener : public QObject {
    Q_OBJECT

  public:
    // A game not heard for this long has gone.
    static constexpr int ForgetAfterMs = 3000;
    // More games than this are not listed: a stranger's flood of beacons cannot fill the memory
    // nor push out the games already listed.
    static constexpr std::size_t MostGames = 32;
    // What has arrived is read for at most this many datagrams and this long per turn of the
    // event loop; the rest waits for the next turn, so that a flood does not hold up the window.
    static constexpr int ReadPerTurnDatagrams = 64;
    static constexpr int ReadPerTurnMs = 1;

    explicit LanGamesListener(int forgetAfterMs = ForgetAfterMs, QObject* parent = nullptr);

    // Starts listening, with the list empty; false when neither family could listen.
    bool Start();
    // Stops listening and forgets every game.
    void Stop();
    bool IsListening() const;
    // The games heard lately, in the order in which they were first heard.
    std::vector<LanGame> Games() const;

  signals:
    // A game came, went, or changed its name, address or port.
    void gamesChanged();

  private:
    struct Heard {
        LanGame game;
        QElapsedTimer lastHeard;
        // A host heard on several addresses (two interfaces, or IPv4 and IPv6) is listed under
        // one of them while that one is heard, an IPv4 one before IPv6, which players read and
        // type more easily.
        QElapsedTimer lastHeardFromListedAddress;
    };

    bool OpenListener(QUdpSocket& socket, const QHostAddress& any, const QHostAddress& group);
    void ReadSome(QUdpSocket& socket);
    void TakeDatagram(const QByteArray& bytes, const QHostAddress& sender);
    void ForgetSilentGames();

    const int forgetAfterMs_;
    QUdpSocket ipv4_;
    QUdpSocket ipv6_;
    QTimer forgetTimer_;
    std::vector<Heard> heard_;
    // A read of the rest that waits for the next turn, one for each family.
    bool ipv4ReadQueued_ = false;
    bool ipv6ReadQueued_ = false;
};
