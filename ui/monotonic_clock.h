// SPDX-License-Identifier: MIT
// The game's clock: whole milliseconds that never run backwards and do not wrap.
#pragma once

#include "core/timing.h"

Millis MonotonicNowMs();
