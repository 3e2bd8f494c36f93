// SPDX-License-Identifier: MIT
// The steady clock, which on Linux is CLOCK_MONOTONIC, the clock that the tick timer arms on.
#include "ui/monotonic_clock.h"

#include <chrono>

Millis MonotonicNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
