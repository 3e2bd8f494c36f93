// SPDX-License-Identifier: MIT
// The one rule by which the game turns fractional values into whole numbers, and the reading of
// whole numbers from text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Rounds to the nearest whole number, halves to the even neighbour. Values beyond the 32-bit
// range stay at its nearest end, so no conversion can overflow.
std::int32_t RoundToWhole(double value);

// Reads a decimal number ("-12", "43", "43.5") and rounds it by RoundToWhole. Gives nothing for a
// text that is no such number or whose rounded value lies outside the 32-bit range.
std::optional<std::int32_t> ReadWholeNumber(std::string_view text);
