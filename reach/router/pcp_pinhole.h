// SPDX-License-Identifier: MIT
// Asking the router through PCP (RFC 6887) to let TCP connections in to this machine's IPv6
// address and the game's port: a MAP request to the default IPv6 router on UDP 5351, resent as
// the RFC says, its nonce kept to remove the opening. The calls block: they run on
// the router's own thread.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>

#include "reach/router/held_mapping.h"

// How long one request waits for its answer, its resends included: within the bound of an
// exchange with the router, with room for the first resend that the RFC times at 3 s.
constexpr std::chrono::milliseconds PcpBound{4000};
// The RFC's initial resend time; each later one doubles, each within a tenth either way.
constexpr std::chrono::milliseconds PcpInitialResend{3000};
// Removal at the game's end waits less, so that both openings go within the end's own bound.
constexpr std::chrono::milliseconds PcpRemovalBound{800};
static_assert(PcpRemovalBound <= MappingRemovalBound);

// Where the PCP router listens.
struct PcpServer {
    // With its scope where it is link-local, as the default route's gateway usually is.
    QHostAddress address;
    std::uint16_t port = 0;
};

// The gateway of this machine's default IPv6 route, as the routing table gives it, with PCP's
// port; nothing when there is no default IPv6 route.
std::optional<PcpServer> DefaultIpv6Router();
// The same, read from a routing table written as /proc/net/ipv6_route writes it: of the usable
// default routes through a gateway, the one of the lowest metric.
std::optional<PcpServer> DefaultIpv6RouterIn(const QByteArray& routes);

// Asks the server to let TCP connections in to `client` on `port` from anyone, for
// LeaseAskedFor; waits at most `bound`. Mapped with the opening held, Refused when the router
// answered with an error, Unanswered when nothing answered in time or nothing listens there.
// heard is set once the router answers. Once the game lets go, the asking ends at once, and so do
// the opening's looks and renewals.
MappingAttempt OpenPinholeWithPcp(const PcpServer& server, const QHostAddress& client,
                                  std::uint16_t port, std::atomic<bool>& heard,
                                  std::chrono::milliseconds bound = PcpBound,
                                  std::stop_token letGo = {});
