// SPDX-License-Identifier: MIT
// Names for the record's codes in test failure messages.
#pragma once

#include <ostream>

#include "core/game_record.h"

// Unlisted values fall past the switch and print as their number. With no default case, a compiler
// can warn when an enumerator is added without a name here.
inline std::ostream& operator<<(std::ostream& out, GameEventCode code) {
    switch (code) {
        case GameEventCode::EventNone:
            return out << "EventNone";
        case GameEventCode::EventServerPoint:
            return out << "EventServerPoint";
        case GameEventCode::EventClientPoint:
            return out << "EventClientPoint";
        case GameEventCode::EventPointReported:
            return out << "EventPointReported";
        case GameEventCode::EventQuit:
            return out << "EventQuit";
    }
    // The cast prints the number; streaming the code itself would call this operator again without
    // end.
    return out << "GameEventCode(" << static_cast<int>(code) << ")";
}

// Every value other than TowardClient prints as TowardServer.
inline std::ostream& operator<<(std::ostream& out, DirectionX dir) {
    return out << (dir == DirectionX::TowardClient ? "TowardClient" : "TowardServer");
}

inline std::ostream& operator<<(std::ostream& out, DirectionY dir) {
    return out << (dir == DirectionY::Down ? "Down" : "Up");
}
