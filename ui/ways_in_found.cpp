// SPDX-License-Identifier: MIT
// The ways in found, each kind's latest word kept.
#include "ui/ways_in_found.h"

#include <algorithm>
#include <utility>

// Keeps all the ways in one list: WaitOn replaces it whole, and Found then overwrites the entry of
// the same kind or appends a new one.
WaysInFound::WaysInFound(QObject* parent) : QObject(parent) {}

void WaysInFound::WaitOn(std::uint16_t port, std::vector<WayIn> machine) {
    port_ = port;
    // What Found added earlier goes too, without a changed signal.
    ways_ = std::move(machine);
}

void WaysInFound::Found(const WayIn& way) {
    const auto same = std::find_if(ways_.begin(), ways_.end(),
                                   [&way](const WayIn& held) { return held.kind == way.kind; });
    if (same == ways_.end()) {
        ways_.push_back(way);
    } else {
        *same = way;
    }
    emit changed();
}
