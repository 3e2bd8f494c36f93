// SPDX-License-Identifier: MIT
// Asking the router for the game's port through UPnP IGD: discovery on the home network, the
// router's external address, and a mapping that never takes another program's. The calls block:
// they run on the router's own thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "reach/router/exchange_end.h"
#include "reach/router/held_mapping.h"

// How long discovery waits for each kind of device to answer; the library takes no less, and it
// cannot be cut short.
constexpr int UpnpDiscoveryDelayMs = 1000;
// Where the router refuses the game's own port outside, the next few are asked for in turn.
constexpr int OtherPortsTried = 8;

// Searches for the router from lanAddress (empty: as the routing table goes), then maps the port,
// on the same port outside where it can, asking nothing more once the exchange is over (the
// search itself is the library's, and takes its own time); heard is set once a device answers
// the search. The mapping's looks and renewals end, too, once the game lets go.
MappingAttempt MapWithUpnp(std::uint16_t port, const std::string& lanAddress,
                           std::atomic<bool>& heard, const ExchangeEnd& end);
