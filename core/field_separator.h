// SPDX-License-Identifier: MIT
// The separator between the fields of the game's messages.
#pragma once

#include <string_view>

// A player's name that held it would shift the fields that follow the name in every message
// that carries it, so the setup window refuses such a name.
constexpr std::string_view FieldSeparator = "_#_";
