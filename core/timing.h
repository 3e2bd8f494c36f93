// SPDX-License-Identifier: MIT
// The game's clock values: times are milliseconds on a monotonic clock, handed in by the caller.
#pragma once

#include <cstdint>

using Millis = std::int64_t;

constexpr Millis TickMs = 5;          // a tick runs once more than this has passed since the last
constexpr Millis PointPauseMs = 500;  // the stand-still after a point
constexpr Millis SpeedStepMs = 5000;  // the ball speeds up once more than this has passed
constexpr double SpeedFactor = 1.4;
// A game that has heard nothing at all from the other player for this long has lost its link:
// the other machine froze, lost power or dropped off the network without a word.
constexpr Millis PeerSilenceMs = 10'000;
// While what the server sent has gone unacknowledged, or nothing has arrived from the client, for
// longer than this, the ball waits where it is: the other player cannot see the ball, or the
// server cannot see the other paddle, so no point can be fairly decided. Over a link with a
// 200 ms round trip that loses 5 % of its packets TCP mends a loss within about a second, a
// retransmission lost once more included (1,010 ms seen), so the bound is half again as long.
constexpr Millis FlowStallMs = 1500;
