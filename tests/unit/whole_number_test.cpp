// SPDX-License-Identifier: MIT
// Tests of the game's one rounding rule and of reading whole numbers from text.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "core/whole_number.h"

namespace {

constexpr std::int32_t Int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t Int32Min = std::numeric_limits<std::int32_t>::min();

struct RoundCase {
    double value;
    std::int32_t expected;
};

// Checks that halves go to the even neighbour and everything else to the nearest whole number.
TEST(RoundToWhole, RoundsToNearestWithHalvesToEven) {
    const RoundCase cases[] = {
        {0.5, 0},     {1.5, 2},   {2.5, 2},   {-0.5, 0},    {-1.5, -2},   {-2.5, -2},
        {71.5, 72},   {72.5, 72}, {0.0, 0},   {43.0, 43},   {0.49, 0},    {0.51, 1},
        {-0.51, -1},  {3.7, 4},   {-3.7, -4}, {165.5, 166}, {161.5, 162}, {-18.5, -18},
        {156.8, 157}, {2.8, 3},   {5.6, 6},   {-43.2, -43},
    };
    for (const RoundCase& c : cases) {
        EXPECT_EQ(RoundToWhole(c.value), c.expected) << "value " << c.value;
    }
}

// Checks that values at and beyond the ends of the 32-bit range stay at the nearest end.
TEST(RoundToWhole, SaturatesAtTheEndsOfTheRange) {
    const RoundCase cases[] = {
        {2147483647.0, Int32Max},
        {2147483647.4, Int32Max},
        {2147483647.5, Int32Max},  // rounds to 2^31, one past the end
        {2147483648.0, Int32Max},
        {1e12, Int32Max},
        {1e300, Int32Max},
        {std::numeric_limits<double>::max(), Int32Max},
        {std::numeric_limits<double>::infinity(), Int32Max},
        {-2147483648.0, Int32Min},
        {-2147483648.5, Int32Min},  // the half goes to the even end itself
        {-2147483649.0, Int32Min},
        {-1e12, Int32Min},
        {-1e300, Int32Min},
        {std::numeric_limits<double>::lowest(), Int32Min},
        {-std::numeric_limits<double>::infinity(), Int32Min},
        {2147483646.5, 2147483646},
        {-2147483647.5, Int32Min},  // -2147483648 is the even neighbour
    };
    for (const RoundCase& c : cases) {
        EXPECT_EQ(RoundToWhole(c.value), c.expected) << "value " << c.value;
    }
}

struct ReadCase {
    std::string_view text;
    std::optional<std::int32_t> expected;
};

// Checks that decimal texts are read and rounded by the same rule as every other value.
TEST(ReadWholeNumber, ReadsDecimalsAndRoundsHalvesToEven) {
    const ReadCase cases[] = {
        {"0", 0},
        {"43", 43},
        {"72", 72},
        {"-12", -12},
        {"-1", -1},
        {"43.5", 44},
        {"44.5", 44},
        {"-43.5", -44},
        {"-44.5", -44},
        {"0.5", 0},
        {"1.5", 2},
        {"43.4", 43},
        {"43.6", 44},
        {"007", 7},
        {"152", 152},
        {"2147483647", Int32Max},
        {"-2147483648", Int32Min},
        {"2147483647.4", Int32Max},
        {"-2147483648.4", Int32Min},
    };
    for (const ReadCase& c : cases) {
        EXPECT_EQ(ReadWholeNumber(c.text), c.expected) << "text \"" << c.text << "\"";
    }
}

// Checks that texts whose rounded value lies outside the 32-bit range give nothing.
TEST(ReadWholeNumber, RejectsValuesPastTheRange) {
    const std::string_view texts[] = {
        "2147483648", "-2147483649", "2147483647.5",         "-2147483648.6",
        "4294967296", "-4294967296", "99999999999999999999", "-99999999999999999999",
    };
    for (std::string_view text : texts) {
        EXPECT_EQ(ReadWholeNumber(text), std::nullopt) << "text \"" << text << "\"";
    }
}

// Checks that texts which are no plain decimal number give nothing.
TEST(ReadWholeNumber, RejectsTextsThatAreNoNumber) {
    const std::string_view texts[] = {
        "",  "abc", "1e3", " 43",  "43 ", "4 3", "inf", "-inf", "nan", "infinity",
        "-", ".",   "-.",  "0x10", "43a", "a43", "4-3", "--4",  "1,5", "43.5.1",
    };
    for (std::string_view text : texts) {
        EXPECT_EQ(ReadWholeNumber(text), std::nullopt) << "text \"" << text << "\"";
    }
}

}  // namespace
