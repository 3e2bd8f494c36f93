// The game's clock values: times are milliseconds on a monotonic clock, handed in by the caller.
#pragma once

#include <cstdint>

using Millis = std::int64_t;

constexpr Millis TickMs = 5;          // a tick runs once more than this has passed since the last
constexpr Millis PointPauseMs = 500;  // the stand-still after a point
constexpr Millis SpeedStepMs = 5000;  // the ball speeds up once more than this has passed
constexpr double SpeedFactor = 1.4;
