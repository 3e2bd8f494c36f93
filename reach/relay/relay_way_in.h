// SPDX-License-Identifier: MIT
// What the relay's answers give as a way in: its address and port, or why there is none.
#pragma once

#include <QString>
#include <cstdint>

#include "reach/relay/turn_relay.h"
#include "reach/way_in.h"

// The relayed address and port that TurnRelay::allocated tells of.
WayIn RelayWayIn(const QString& address, std::uint16_t port);
// Why TurnRelay::failed gives no way in.
WayIn RelayWayIn(RelayFailure failure);
