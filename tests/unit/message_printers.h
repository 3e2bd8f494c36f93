// SPDX-License-Identifier: MIT
// Parsed messages written out in test failure messages.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>

#include "protocol/messages.h"

// Writes optional numbers and parsed messages as short text, so that a failed comparison shows
// their values instead of raw bytes; an empty optional becomes the word none.
inline std::ostream& operator<<(std::ostream& out, const std::optional<std::int32_t>& number) {
    if (!number) return out << "none";
    return out << *number;
}

// The quotes make an empty name, or spaces at its ends, visible in the output.
inline std::ostream& operator<<(std::ostream& out, const SetupMessage& setup) {
    return out << "SETUP '" << setup.playerName << "'";
}

inline std::ostream& operator<<(std::ostream& out, const MoveMessage& move) {
    return out << "MOVE paddle " << move.paddleTop << " ball top " << move.ballTop << " left "
               << move.ballLeft;
}

inline std::ostream& operator<<(std::ostream& out, const StateMessage& state) {
    return out << "STATE '" << state.outcome << "'";
}

inline std::ostream& operator<<(std::ostream& out, const EndMessage&) { return out << "END"; }
