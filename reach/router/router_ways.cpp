// SPDX-License-Identifier: MIT
// The real ways of asking the router, each handed on to its protocol's own file.
#include "reach/router/router_ways.h"

#include "reach/router/natpmp_mapping.h"
#include "reach/router/upnp_mapping.h"
#include "reach/router/upnp_pinhole.h"

namespace {

class RealWays : public RouterWays {
  public:
    MappingAttempt MapWithNatPmp(std::uint16_t port, std::atomic<bool>& heard) override {
        return ::MapWithNatPmp(port, heard);
    }
    MappingAttempt MapWithUpnp(std::uint16_t port, const std::string& lanAddress,
                               std::atomic<bool>& heard,
                               std::chrono::steady_clock::time_point deadline) override {
        return ::MapWithUpnp(port, lanAddress, heard, deadline);
    }
    std::optional<PcpServer> DefaultIpv6Router() override { return ::DefaultIpv6Router(); }
    MappingAttempt OpenPinholeWithPcp(const PcpServer& router, const QHostAddress& client,
                                      std::uint16_t port, std::atomic<bool>& heard) override {
        return ::OpenPinholeWithPcp(router, client, port, heard);
    }
    MappingAttempt OpenPinholeWithUpnp(const QHostAddress& client, std::uint16_t port,
                                       std::atomic<bool>& heard,
                                       std::chrono::steady_clock::time_point deadline) override {
        return ::OpenPinholeWithUpnp(client, port, heard, deadline);
    }
};

}  // namespace

std::unique_ptr<RouterWays> RealRouterWays() { return std::make_unique<RealWays>(); }
