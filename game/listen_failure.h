// SPDX-License-Identifier: MIT
// The words for a port that the server could not listen on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/listen_error.h"

// The text that tells the player why the server could not listen, and what to try instead.
std::string DescribeListenFailure(std::int32_t port, ListenError error, std::string_view detail);
