// SPDX-License-Identifier: MIT
// Dropping what cannot be shown on one line from a name, and cutting it to length.
#include "protocol/readable_name.h"

#include <cstddef>
#include <cstdint>

#include "core/setup_input.h"
#include "protocol/wire_text.h"

namespace {

bool IsControl(std::uint32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// The marks and embeddings that change the order in which the text around them is shown.
bool IsBidirectionalControl(std::uint32_t c) {
    return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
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
    }
    return shown;
}
