// SPDX-License-Identifier: MIT
// Tests of how received bytes become text: UTF-8 as it is, anything else read as Latin-1 so that
// a name from an older peer still shows.
#include "protocol/wire_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace {

// Checks that valid UTF-8 of every length, up to the edges of the surrogates and of Unicode,
// is taken as it is.
TEST(TextFromWire, ValidUtf8PassesUnchanged) {
    const std::string_view texts[] = {
        "",
        "Ann",
        "MOVE_#_Ann_#_72_#_102_#_152_#_True",
        "Zo\xc3\xab",                // U+00EB, two bytes
        "\xc2\x80",                  // U+0080, the smallest two-byte form
        "\xdf\xbf",                  // U+07FF
        "\xe6\x9d\xb1\xe4\xba\xac",  // two CJK characters, three bytes each
        "\xe0\xa0\x80",              // U+0800, the smallest three-byte form
        "\xed\x9f\xbf",              // U+D7FF, just below the surrogates
        "\xee\x80\x80",              // U+E000, just above them
        "\xef\xbf\xbf",              // U+FFFF
        "\xf0\x9f\x8f\x93",          // U+1F3D3, four bytes
        "\xf0\x90\x80\x80",          // U+10000, the smallest four-byte form
        "\xf4\x8f\xbf\xbf",          // U+10FFFF, the last code point
        "SETUP_#_\xc3\x85str\xc3\xb6m \xf0\x9f\x8f\x93",
        "SETUP_#_Ann Lee_#_\xc3\xab",  // a character after sixteen ASCII bytes
    };
    for (const std::string_view text : texts) {
        EXPECT_TRUE(IsValidUtf8(text)) << text;
        EXPECT_EQ(TextFromWire(text), text);
    }
}

struct Latin1Case {
    const char* what;
    std::string_view bytes;
    std::string_view expected;  // each byte as the Latin-1 character, in UTF-8
};

// Checks that bytes that are not UTF-8 are read one by one as Latin-1 characters, the whole text
// alike, so an older peer's name shows as it typed it.
TEST(TextFromWire, InvalidUtf8IsReadAsLatin1) {
    const Latin1Case cases[] = {
        {"Latin-1 e acute", "Ren\xe9", "Ren\xc3\xa9"},
        {"Latin-1 name", "\xc5str\xf6m", "\xc3\x85str\xc3\xb6m"},
        {"Latin-1 in a message", "SETUP_#_Jos\xe9", "SETUP_#_Jos\xc3\xa9"},
        {"lone continuation byte", "\x80", "\xc2\x80"},
        {"highest byte", "\xff", "\xc3\xbf"},
        {"overlong slash", "\xc0\xaf", "\xc3\x80\xc2\xaf"},
        {"largest overlong two-byte", "\xc1\xbf", "\xc3\x81\xc2\xbf"},
        {"largest overlong three-byte", "\xe0\x9f\xbf", "\xc3\xa0\xc2\x9f\xc2\xbf"},
        {"largest overlong four-byte", "\xf0\x8f\xbf\xbf", "\xc3\xb0\xc2\x8f\xc2\xbf\xc2\xbf"},
        {"overlong three-byte", "\xe0\x80\xaf", "\xc3\xa0\xc2\x80\xc2\xaf"},
        {"overlong four-byte", "\xf0\x80\x80\xaf", "\xc3\xb0\xc2\x80\xc2\x80\xc2\xaf"},
        {"first surrogate", "\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"},
        {"last surrogate", "\xed\xbf\xbf", "\xc3\xad\xc2\xbf\xc2\xbf"},
        {"past Unicode's end", "\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"},
        {"truncated two-byte", "Zo\xc3", "Zo\xc3\x83"},
        {"truncated four-byte", "\xf0\x9f\x8f", "\xc3\xb0\xc2\x9f\xc2\x8f"},
        {"lead byte before ASCII",
         "\xc3"
         "A",
         "\xc3\x83"
         "A"},
        {"valid UTF-8 then a Latin-1 byte", "\xc3\xab\xe9", "\xc3\x83\xc2\xab\xc3\xa9"},
        // Long runs of ASCII are checked eight bytes at once; what follows them still counts.
        {"Latin-1 after sixteen ASCII bytes", "MOVE_#_Ann_#_72_\xe9", "MOVE_#_Ann_#_72_\xc3\xa9"},
        {"Latin-1 as the eighth byte", "MOVE_#_\xe9", "MOVE_#_\xc3\xa9"},
        {"a lead byte cut at the end of eight ASCII bytes", "SETUP_#_\xc3", "SETUP_#_\xc3\x83"},
        {"a surrogate after ASCII", "SETUP_#_Ann \xed\xa0\x80",
         "SETUP_#_Ann \xc3\xad\xc2\xa0\xc2\x80"},
    };
    for (const Latin1Case& c : cases) {
        EXPECT_FALSE(IsValidUtf8(c.bytes)) << c.what;
        EXPECT_EQ(TextFromWire(c.bytes), c.expected) << c.what;
    }
}

// Checks that whatever bytes arrive, the text made of them is valid UTF-8.
TEST(TextFromWire, AlwaysGivesValidUtf8) {
    std::mt19937 random(43);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 12);
    for (int round = 0; round < 5000; ++round) {
        std::string bytes;
        for (int n = length(random); n > 0; --n) bytes += static_cast<char>(byte(random));
        EXPECT_TRUE(IsValidUtf8(TextFromWire(bytes))) << "round " << round;
    }
}

struct CutCase {
    std::string_view bytes;
    std::size_t wholeLength;
};

// Checks that only a UTF-8 character cut short at the very end is left off, and that bytes
// which are not UTF-8 anyway, as from a Latin-1 peer, are kept.
TEST(LengthOfWholeCharacters, LeavesOffOnlyACharacterCutAtTheEnd) {
    const CutCase cases[] = {
        {"", 0},         {"Ann", 3},           {"Zo\xc3\xab", 4},        {"Zo\xc3", 2},
        {"\xe6\x9d", 0}, {"a\xf0\x9f\x8f", 1}, {"a\xf0\x9f\x8f\x93", 5}, {"\xc5sa", 3},
        {"\xff\xc3", 2}, {"\x80", 1},          {"a\xc3\xab\x9f", 4},
    };
    for (const CutCase& c : cases) {
        EXPECT_EQ(LengthOfWholeCharacters(c.bytes), c.wholeLength) << "bytes " << c.bytes;
    }
}

}  // namespace
