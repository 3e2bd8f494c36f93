// SPDX-License-Identifier: MIT
// The ways in which the router's thread asks the router for the game's openings, one call per
// way, behind one interface so that the thread's steps can be driven by ways of a test's own; the
// real ones speak NAT-PMP, UPnP IGD, PCP and UPnP IGDv2. The calls block: they run on the
// router's own thread, and each ends by the end of the exchange that it is part of: its deadline,
// or at once when the game lets go (the mappings' looks and renewals then end too).
#pragma once

#include <QHostAddress>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "reach/router/exchange_end.h"
#include "reach/router/held_mapping.h"
#include "reach/router/pcp_pinhole.h"

class RouterWays {
  public:
    virtual ~RouterWays() = default;
    // Asks the default route's gateway through NAT-PMP for the IPv4 port; heard is set once a
    // router answers.
    virtual MappingAttempt MapWithNatPmp(std::uint16_t port, std::atomic<bool>& heard,
                                         const ExchangeEnd& end) = 0;
    // Asks the router found from lanAddress through UPnP IGD for the IPv4 port.
    virtual MappingAttempt MapWithUpnp(std::uint16_t port, const std::string& lanAddress,
                                       std::atomic<bool>& heard, const ExchangeEnd& end) = 0;
    // The router that PCP asks: the gateway of the default IPv6 route, if there is one.
    virtual std::optional<PcpServer> DefaultIpv6Router() = 0;
    // Asks the router through PCP to let TCP connections in to client's port.
    virtual MappingAttempt OpenPinholeWithPcp(const PcpServer& router, const QHostAddress& client,
                                              std::uint16_t port, std::atomic<bool>& heard,
                                              const ExchangeEnd& end) = 0;
    // Asks the router through UPnP IGDv2 to let TCP connections in to client's port.
    virtual MappingAttempt OpenPinholeWithUpnp(const QHostAddress& client, std::uint16_t port,
                                               std::atomic<bool>& heard,
                                               const ExchangeEnd& end) = 0;
};

// The ways that speak to a real router.
std::unique_ptr<RouterWays> RealRouterWays();
