// SPDX-License-Identifier: MIT
// The game's port opened on the home router for as long as a game lasts, and the host's IPv6
// address let in through its firewall: asked for on a thread of its own, so that the windows
// never wait for the router, looked at again while held, renewed before their leases end, and
// removed when the game ends, the thread joined once it has removed them.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "reach/router/exchange_end.h"
#include "reach/router/held_mapping.h"
#include "reach/router/router_answer.h"
#include "reach/router/upnp_mapping.h"

struct RouterWork;
class RouterWays;

// How often a held mapping is looked at again, so that a router that drops it is noticed while
// the host still waits for a player.
constexpr std::chrono::milliseconds RouterRecheckInterval{60000};

// The times that the router's thread keeps to; tests shorten them.
struct RouterTimes {
    std::chrono::milliseconds recheckInterval = RouterRecheckInterval;
    std::chrono::milliseconds exchangeBound = RouterExchangeBound;
};

class RouterPort : public QObject {
    Q_OBJECT

  public:
    explicit RouterPort(std::chrono::milliseconds recheckInterval = RouterRecheckInterval,
                        QObject* parent = nullptr);
    // Asks the router in the given ways rather than the real ones.
    RouterPort(std::unique_ptr<RouterWays> ways, RouterTimes times, QObject* parent = nullptr);
    // Lets go of the openings and joins the router's thread once it has removed them, which takes
    // at most LetGoBound.
    ~RouterPort() override;
    RouterPort(const RouterPort&) = delete;
    RouterPort& operator=(const RouterPort&) = delete;

    // Asks the router, NAT-PMP first and then UPnP, to let the port in from the internet, and
    // then, when ipv6Address is not empty, to let TCP connections in to that address and port
    // through its firewall, PCP first and then UPnP IGDv2; `answered` tells what it said of each,
    // and again whenever an opening is lost or made anew. Once only.
    void Open(std::uint16_t port, const QString& ipv6Address = {});
    // The mapping is removed as soon as it is made, or at once if it is made already; nothing
    // more is told.
    void LetGo();
    // This machine's address on the home network that the router is asked from.
    QString LanAddressUsed() const { return lanAddress_; }
    // The router's thread began the exchange numbered `exchange` at `began`: unless it ends
    // within the exchange's bound of then, the game stops waiting for it.
    void WatchExchange(std::uint64_t exchange, std::chrono::steady_clock::time_point began);

    // The longest that the end of a game waits for the router's thread: the call going on, which
    // ends within LetGoLookInterval of the letting go, but for the search for one kind of UPnP
    // device, which is the library's and takes UpnpDiscoveryDelayMs, or twice that over IPv6
    // (where it tries a second multicast group); then the removal of both openings, each bounded
    // by MappingRemovalBound. A router that does not answer the removal by then keeps the opening
    // until its lease ends; with one that answers, the end waits for the removals' few
    // milliseconds.
    static constexpr std::chrono::milliseconds LetGoBound =
        2 * std::chrono::milliseconds{UpnpDiscoveryDelayMs} + 2 * MappingRemovalBound;

  signals:
    // The router's answer, on the thread that made this object.
    void answered(const RouterAnswer& answer);

  private:
    void StopWaiting(std::uint64_t exchange);

    std::unique_ptr<RouterWays> ways_;
    RouterTimes times_;
    // What the thread shares with this object; the thread is joined before it goes.
    std::unique_ptr<RouterWork> work_;
    QString lanAddress_;
    std::jthread thread_;
};
