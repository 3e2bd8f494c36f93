// SPDX-License-Identifier: MIT
// Asking the router for the game's port through NAT-PMP, which answers within milliseconds or
// not at all. The calls block: they run on the router's own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <stop_token>

#include "reach/router/exchange_end.h"
#include "reach/router/held_mapping.h"

// libnatpmp would send again for about a minute; a router that speaks NAT-PMP answers long before.
constexpr std::chrono::milliseconds NatPmpBound{2000};

// Asks the default route's gateway for its external address and for a TCP mapping of the port to
// the same external port, or to the one it offers instead; heard is set once the router answers.
// Once the game lets go, the asking ends at once, and so do the mapping's looks and renewals.
MappingAttempt MapWithNatPmp(std::uint16_t port, std::atomic<bool>& heard,
                             std::stop_token letGo = {});
