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
        {"neighbours of the marks stay", "\u200d\u2010\u2029\u202f\u2065\u206a\u061b",
         "\u200d\u2010\u2029\u202f\u2065\u206a\u061b"},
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

}  // namespace
