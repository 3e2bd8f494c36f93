// SPDX-License-Identifier: MIT
// Tests of turning the other player's name into one readable line of at most 32 characters.
#include "protocol/readable_name.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

std::string Repeated(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

struct NameCase {
    const char* what;
    std::string sent;
    std::string shown;
};

// Checks that control characters and the bidirectional marks, overrides and isolates are
// dropped, that their neighbours in Unicode stay, and that at most 32 code points are kept,
// counted after the dropping.
TEST(ReadableName, KeepsOneLineOfAtMost32Characters) {
    const NameCase cases[] = {
        {"plain", "Ann", "Ann"},
        {"outside ASCII", "Zo\u00eb \u6771\u4eac \U0001F3D3", "Zo\u00eb \u6771\u4eac \U0001F3D3"},
        {"line breaks and tabs", "Ann\r\nBob\tCid\u000b", "AnnBobCid"},
        {"NUL", std::string("A\0B\0", 4), "AB"},
        {"C0 ends", "\u0001A\u001f", "A"},
        {"DEL", "A\u007fB", "AB"},
        {"C1", "A\u0080B\u0085C\u009f", "ABC"},
        {"space and no-break space stay", " A\u00a0B ", " A\u00a0B "},
        {"override that reverses the caption", "\u202eboB\u202c", "boB"},
        {"every embedding and override", "\u202aa\u202bb\u202cc\u202dd\u202e", "abcd"},
        {"isolates", "\u2066a\u2067b\u2068c\u2069", "abc"},
        {"marks", "\u200ea\u200fb\u061c", "ab"},
        {"neighbours of the marks stay", "\u200d\u2010\u202f\u2065\u206a\u061b",
         "\u200d\u2010\u202f\u2065\u206a\u061b"},
        {"exactly 32", Repeated("x", 32), Repeated("x", 32)},
        {"33 letters", Repeated("x", 33), Repeated("x", 32)},
        {"counted in characters, not bytes", Repeated("\u00f6", 40), Repeated("\u00f6", 32)},
        {"four-byte characters", Repeated("\U0001F3D3", 33), Repeated("\U0001F3D3", 32)},
        {"dropped characters do not count", Repeated("\n\u202e", 20) + Repeated("y", 32),
         Repeated("y", 32)},
        {"bytes that are not UTF-8", std::string("A\xff") + "B\x80", "AB"},
        {"nothing left", "\n\r\u202e", ""},
        {"empty", "", ""},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(ReadableName(c.sent), c.shown) << c.what;
    }
}

// Checks that the line and paragraph separators go like the other line breaks, that a name with
// nothing visible left is empty, and that invisible characters beside visible ones stay.
TEST(ReadableName, ShowsNoSecondLineAndNoNameOfNothingVisible) {
    const NameCase cases[] = {
        {"line separator", "Ann\u2028Bob", "AnnBob"},
        {"paragraph separator", "Ann\u2029Bob", "AnnBob"},
        {"separators alone", "\u2028\u2029", ""},
        {"zero-width spaces", "\u200b\u200b\u200b", ""},
        {"byte order mark", "\ufeff", ""},
        {"soft hyphens", "\u00ad\u00ad", ""},
        {"zero-width joiner", "\u200d", ""},
        {"spaces", "   ", ""},
        {"no-break, ideographic and thin spaces", "\u00a0\u3000\u2009", ""},
        {"word joiner and invisible times", "\u2060\u2062", ""},
        {"variation selector", "\ufe0f", ""},
        {"Hangul filler", "\u3164", ""},
        {"tag characters", "\U000e0041\U000e007f", ""},
        {"invisible ones mixed", " \u200b\ufeff\u00ad\u200d\u2028 ", ""},
        {"32 invisible ones before a letter", Repeated("\u200b", 32) + "A", ""},
        {"a letter among them", "\u200bA\ufeff", "\u200bA\ufeff"},
        {"joined emoji stay whole", "\U0001F468\u200d\U0001F469", "\U0001F468\u200d\U0001F469"},
        {"soft hyphen inside a name", "An\u00adna", "An\u00adna"},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(ReadableName(c.sent), c.shown) << c.what;
    }
}

}  // namespace
