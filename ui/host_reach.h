// SPDX-License-Identifier: MIT
// How other players find a waiting host, as its player chose: the beacon on this network and the
// port on the router and the relay, owned beside the game, and the waiting note that tells of
// them.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <cstdint>
#include <string>

#include "core/reach_choices.h"
#include "ui/waiting_note.h"

class LanBeaconSender;
class QWidget;
class RouterPort;
class TurnRelay;
enum class RelayFailure;
struct RouterAnswer;

class HostReach : public QObject {
    Q_OBJECT

  public:
    // The router is there only when the player asked for the port to be opened, the relay only
    // when one is named; the note is wrapped in the window's font.
    HostReach(ReachChoices choices, LanBeaconSender& beacon, RouterPort* router, TurnRelay* relay,
              const QWidget& window, QObject* parent = nullptr);

    // What the host is to tell the other player while it waits on the port.
    void NoteWaiting(std::uint16_t port);
    // Listening has started: the beacon and the router, as chosen, begin to tell of the port.
    void Start(std::uint16_t port, const std::string& playerName);
    void StopAnnouncing();
    // The router's mapping lasts only as long as the game.
    void LetGoOfRouterPort();
    // The relay's address is given back once the link is closed.
    void LetGoOfRelay();
    // The waiting note with the beacon's, the router's (IPv4's, then IPv6's) and the relay's lines
    // below it.
    QStringList Note() const;

  signals:
    // The beacon's or the router's line changed.
    void noteChanged();

  private:
    // Each answer replaces the one before of its family: the router answers again when it drops
    // an opening and when the game has it made anew.
    void ShowRouterAnswer(const RouterAnswer& answer, std::uint16_t port);
    QStringList Wrapped(const QString& text) const;
    void ShowRelayLine(const QString& text, bool waysIn);

    const ReachChoices choices_;
    LanBeaconSender& beacon_;
    RouterPort* const router_;
    TurnRelay* const relay_;
    const QWidget& window_;
    std::string playerName_;
    QStringList waitingNote_;
    // The IPv6 address that the router is asked to let players in to; null when there is none.
    QHostAddress addressToLetIn_;
    // The beacon's and the router's parts of the waiting note, wrapped to the note's width.
    QStringList announceNote_;
    FollowingPart routerNote_;
    FollowingPart pinholeNote_;
    FollowingPart relayNote_;
};
