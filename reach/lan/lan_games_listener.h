// SPDX-License-Identifier: MIT
// The joining player's ear for the LAN beacon: it listens on the beacon's UDP port in both groups
// on every interface that can carry them, sends nothing, and keeps the games heard lately by the
// rules of reach/lan/lan_games_list.h.
#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <QUdpSocket>
#include <vector>

#include "reach/lan/lan_games_list.h"

class LanGamesListener : public QObject {
    Q_OBJECT

  public:
    // A game not heard for this long has gone.
    static constexpr int ForgetAfterMs = 3000;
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
    // The games heard lately that the window shows, in the order in which they were first heard,
    // with their marks (reach/lan/lan_games_list.h).
    std::vector<LanGame> Games() const;

  signals:
    // A game came or went.
    void gamesChanged();

  private:
    bool OpenListener(QUdpSocket& socket, const QHostAddress& any, const QHostAddress& group);
    void ReadSome(QUdpSocket& socket);
    // True when the list changed.
    bool TakeDatagram(const QByteArray& bytes, const QHostAddress& sender);
    void ForgetSilentGames();

    const int forgetAfterMs_;
    QUdpSocket ipv4_;
    QUdpSocket ipv6_;
    QTimer forgetTimer_;
    // Counts the list's milliseconds from Start.
    QElapsedTimer clock_;
    LanGamesList list_;
    // A read of the rest that waits for the next turn, one for each family.
    bool ipv4ReadQueued_ = false;
    bool ipv6ReadQueued_ = false;
};
