// SPDX-License-Identifier: MIT
// The relay's answers as ways in.
#include "reach/relay/relay_way_in.h"

namespace {

WayIn::Reason ReasonOf(RelayFailure failure) {
    switch (failure) {
        case RelayFailure::Unreachable:
            return WayIn::Reason::Unreachable;
        case RelayFailure::CredentialsRefused:
            return WayIn::Reason::CredentialsRefused;
        case RelayFailure::NoQuota:
            return WayIn::Reason::NoQuota;
        case RelayFailure::NoAnswer:
            return WayIn::Reason::NoAnswer;
        case RelayFailure::Lost:
            return WayIn::Reason::Lost;
        case RelayFailure::UnusableAddress:
            return WayIn::Reason::UnusableAddress;
        case RelayFailure::Refused:
            break;
    }
    return WayIn::Reason::Refused;
}

}  // namespace

WayIn RelayWayIn(const QString& address, std::uint16_t port) {
    return {.kind = WayIn::Kind::Relay, .address = address, .port = port};
}

WayIn RelayWayIn(RelayFailure failure) {
    return {.kind = WayIn::Kind::Relay, .reason = ReasonOf(failure)};
}
