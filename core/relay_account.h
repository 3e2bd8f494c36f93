// SPDX-License-Identifier: MIT
// The TURN relay that the host may let players join through, as the command line names it, with
// the long-term user and password that its operator handed out. The password lives only here, in
// memory, once: it is never written to the log, shown or stored, and the account is moved or
// shared, never copied.
#pragma once

#include <cstdint>
#include <string>

#include "core/secret_text.h"

// The port of a TURN server that the command line names without one.
constexpr std::uint16_t DefaultRelayPort = 3478;

struct RelayAccount {
    // A host name or an IPv4 or IPv6 address, looked up only once the host ticks the relay's box.
    std::string host;
    std::uint16_t port = DefaultRelayPort;
    std::string user;
    SecretText password;
};
