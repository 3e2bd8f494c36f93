// SPDX-License-Identifier: MIT
// Asking the router through UPnP IGDv2's WANIPv6FirewallControl to let TCP connections in to this
// machine's IPv6 address and the game's port: a pinhole from any remote host, renewed, looked at
// again where the router can tell, and deleted. The calls block: they run on the router's own
// thread.
#pragma once

#include <QHostAddress>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "reach/router/exchange_end.h"
#include "reach/router/held_mapping.h"

// Searches for the router on IPv6's multicast group and, if it has IPv6 firewall control, opens a
// pinhole to `client` on `port`, asking nothing more once the exchange is over. Mapped with the
// pinhole held (or without one where the router's firewall is off and lets everything in),
// Refused when the router would not, Unanswered when no router with IPv6 firewall control answered. heard is set once a
// device answers the search.
MappingAttempt OpenPinholeWithUpnp(const QHostAddress& client, std::uint16_t port,
                                   std::atomic<bool>& heard,
                                   const ExchangeEnd& end);
