// SPDX-License-Identifier: MIT
// The separator between the fields of the game's messages.
#pragma once

#include <string_view>

// A player's name that held it would shift the fields that follow the name in every message
// that carries it, so the setup window refuses such a name.
constexpr std::string_view FieldSeparator = "_#_";

// Where the first separator at or after `from` begins, or npos. A plain scan: the fields of one
// message are a few characters long, too short to repay string_view::find's search, and every
// tick reads some of them.
constexpr std::size_t FindFieldSeparator(std::string_view text, std::size_t from = 0) {
    for (std::size_t at = from; at + FieldSeparator.size() <= text.size(); ++at) {
        if (text[at] == FieldSeparator[0] &&
            text.substr(at, FieldSeparator.size()) == FieldSeparator) {
            return at;
        }
    }
    return std::string_view::npos;
}
