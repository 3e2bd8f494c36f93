// SPDX-License-Identifier: MIT
// Dropping what cannot be shown on one line from a name, and cutting it to length.
#include "protocol/readable_name.h"

#include <cstddef>
#include <cstdint>

#include "core/setup_input.h"
#include "protocol/wire_text.h"

namespace {

// The line and paragraph separators break a line as a line feed does.
bool IsControl(std::uint32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// The marks and embeddings that change the order in which the text around them is shown.
bool IsBidirectionalControl(std::uint32_t c) {
    return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// What leaves no ink of its own: spaces, the format characters (soft hyphen, zero-width space and
// joiners, word joiner, byte order mark, invisible operators, tags and the like), the variation
// selectors and the fillers that show as blanks. A name of these alone would look empty.
bool IsInvisible(std::uint32_t c) {
    constexpr std::uint32_t Ranges[][2] = {
        {0x0020, 0x0020},   {0x00A0, 0x00A0},   {0x00AD, 0x00AD},   {0x034F, 0x034F},
        {0x0600, 0x0605},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},
        {0x08E2, 0x08E2},   {0x115F, 0x1160},   {0x1680, 0x1680},   {0x17B4, 0x17B5},
        {0x180B, 0x180F},   {0x2000, 0x200D},   {0x202F, 0x202F},   {0x205F, 0x2064},
        {0x206A, 0x206F},   {0x2800, 0x2800},   {0x3000, 0x3000},   {0x3164, 0x3164},
        {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF9, 0xFFFB},
        {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
        {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
    };
    for (const auto& range : Ranges) {
        if (c >= range[0] && c <= range[1]) return true;
    }
    return false;
}

std::uint32_t CodePoint(std::string_view sequence) {
    const auto lead = static_cast<unsigned char>(sequence[0]);
    if (sequence.size() == 1) return lead;
    std::uint32_t c = lead & (0x7F >> sequence.size());
    for (std::size_t k = 1; k < sequence.size(); ++k) {
        c = (c << 6) | (static_cast<unsigned char>(sequence[k]) & 0x3F);
    }
    return c;
}

}  // namespace

std::string ReadableName(std::string_view utf8Name) {
    std::string shown;
    int characters = 0;
    bool visible = false;
    for (std::size_t at = 0; at < utf8Name.size() && characters < MaxNameLength;) {
        const std::size_t length = Utf8SequenceLength(static_cast<unsigned char>(utf8Name[at]));
        const std::string_view sequence = utf8Name.substr(at, length);
        at += sequence.size();
        // The reader hands on UTF-8 only; anything else would show as boxes, so it is dropped.
        if (!IsValidUtf8(sequence)) continue;
        const std::uint32_t c = CodePoint(sequence);
        if (IsControl(c) || IsBidirectionalControl(c)) continue;
        shown += sequence;
        ++characters;
        visible = visible || !IsInvisible(c);
    }
    // Nothing to see is no name: it is shown as an empty one.
    if (!visible) shown.clear();
    return shown;
}
