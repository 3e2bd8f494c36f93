// SPDX-License-Identifier: MIT
// The real ways of asking the router, each handed on to its protocol's own file; NAT-PMP and PCP
// keep to bounds of their own, within the exchange's.
#include "reach/router/router_ways.h"

#include "reach/router/natpmp_mapping.h"
#include "reach/router/upnp_mapping.h"
#include "reach/router/upnp_pinhole.h"

namespace {

class RealWays : public RouterWays {
  public:
    MappingAttempt MapWithNatPmp(std::uint16_t port, std::atomic<bool>& heard,
                                 const ExchangeEnd& end) override {
        return ::MapWithNatPmp(port, heard, end.letGo);
    }
    MappingAttempt MapWithUpnp(std::uint16_t port, const std::string& lanAddress,
                               std::atomic<bool>& heard, const ExchangeEnd& end) override {
        return ::MapWithUpnp(port, lanAddress, heard, end);
    }
    std::optional<PcpServer> DefaultIpv6Router() override { return ::DefaultIpv6Router(); }
    MappingAttempt OpenPinholeWithPcp(const PcpServer& router, const QHostAddress& client,
                                      std::uint16_t port, std::atomic<bool>& heard,
                                      const ExchangeEnd& end) override {
        return ::OpenPinholeWithPcp(router, client, port, heard, PcpBound, end.letGo);
    }
    MappingAttempt OpenPinholeWithUpnp(const QHostAddress& client, std::uint16_t port,
                                       std::atomic<bool>& heard, const ExchangeEnd& end) override {
        return ::OpenPinholeWithUpnp(client, port, heard, end);
    }
};

}  // namespace

std::unique_ptr<RouterWays> RealRouterWays() { return std::make_unique<RealWays>(); }
