// SPDX-License-Identifier: MIT
// Rounding halves to even and reading decimal numbers without depending on the locale.
#include "core/whole_number.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

constexpr double Int32Min = std::numeric_limits<std::int32_t>::min();
constexpr double Int32Max = std::numeric_limits<std::int32_t>::max();

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Nine digits always fit in 32 bits, so a whole number that short is read digit by digit; the
// positions that every MOVE carries are such numbers, and the double reader costs many times more.
constexpr std::size_t MostDigitsReadDirectly = 9;

std::optional<std::int32_t> ReadShortWholeNumber(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty() || digits.size() > MostDigitsReadDirectly) return std::nullopt;
    std::int32_t value = 0;
    for (const char c : digits) {
        if (!IsDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// An optional sign, digits, and optionally a point followed by digits; at least one digit.
bool IsPlainDecimal(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    bool anyDigit = false;
    while (i < text.size() && IsDigit(text[i])) ++i, anyDigit = true;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) ++i, anyDigit = true;
    }
    return anyDigit && i == text.size();
}

}  // namespace

std::int32_t RoundToWhole(double value) {
    if (std::isnan(value)) return 0;
    // nearbyint follows the default rounding mode, which is to nearest with halves to even.
    const double rounded = std::nearbyint(value);
    if (rounded <= Int32Min) return std::numeric_limits<std::int32_t>::min();
    if (rounded >= Int32Max) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(rounded);
}

std::optional<std::int32_t> ReadWholeNumber(std::string_view text) {
    if (const std::optional<std::int32_t> whole = ReadShortWholeNumber(text)) return whole;
    if (!IsPlainDecimal(text)) return std::nullopt;
    // from_chars takes no leading plus sign.
    if (text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    const double rounded = std::nearbyint(value);
    if (rounded < Int32Min || rounded > Int32Max) return std::nullopt;
    return static_cast<std::int32_t>(rounded);
}
