// SPDX-License-Identifier: MIT
// The router's answer as the way in that it gives.
#include "reach/router/router_answer.h"

namespace {

WayIn::Reason ReasonOf(RouterAnswer::Outcome outcome) {
    switch (outcome) {
        case RouterAnswer::Outcome::Opened:
            return WayIn::Reason::None;
        case RouterAnswer::Outcome::SharedAddress:
            return WayIn::Reason::SharedAddress;
        case RouterAnswer::Outcome::NotConnected:
            return WayIn::Reason::NotConnected;
        case RouterAnswer::Outcome::Refused:
            return WayIn::Reason::Refused;
        case RouterAnswer::Outcome::NoLongerForwarded:
            return WayIn::Reason::NoLongerForwarded;
        case RouterAnswer::Outcome::NoAnswer:
            break;
    }
    return WayIn::Reason::NoAnswer;
}

}  // namespace

WayIn WayInOf(const RouterAnswer& answer, const QString& lanAddress) {
    const bool ipv6 = answer.family == RouterAnswer::Family::Ipv6;
    const WayIn::Reason reason = ReasonOf(answer.outcome);
    // Opened, the address is the one outside; otherwise it is the one inside that the player
    // forwards the port to, which for IPv6 is the address that the router was asked to let in.
    const bool outside = reason == WayIn::Reason::None;
    return {.kind = ipv6 ? WayIn::Kind::RouterIpv6 : WayIn::Kind::RouterIpv4,
            .reason = reason,
            .address = outside || ipv6 ? answer.externalAddress : lanAddress,
            .port = answer.externalPort};
}
