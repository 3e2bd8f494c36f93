// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes, as a name from the other player, through the wire-text decoding and the
// cleaning of the name for the caption, and checks that what is shown is one line of at most 32
// characters of valid UTF-8, and that cleaning it again changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/setup_input.h"
#include "protocol/readable_name.h"
#include "protocol/wire_text.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The UTF-8 forms of the marks, overrides and isolates that must not reach the caption.
constexpr std::string_view BidirectionalControls[] = {
    "\u200e", "\u200f", "\u061c", "\u202a", "\u202b", "\u202c",
    "\u202d", "\u202e", "\u2066", "\u2067", "\u2068", "\u2069",
};

bool HoldsAControlCharacter(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) return true;
        // C1 controls, U+0080 to U+009F, are C2 80 to C2 9F in UTF-8.
        if (byte == 0xC2 && i + 1 < text.size() &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            return true;
        }
    }
    for (const std::string_view control : BidirectionalControls) {
        if (text.find(control) != std::string_view::npos) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t whole = LengthOfWholeCharacters(bytes);
    Check(whole <= bytes.size() && whole + 3 >= bytes.size());

    const std::string text = TextFromWire(bytes);
    Check(IsValidUtf8(text));
    const std::string shown = ReadableName(text);
    Check(IsValidUtf8(shown));
    Check(!HoldsAControlCharacter(shown));
    int characters = 0;
    for (const char c : shown) characters += IsContinuation(c) ? 0 : 1;
    Check(characters <= MaxNameLength);
    Check(ReadableName(shown) == shown);
    return 0;
}
