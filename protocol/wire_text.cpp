// SPDX-License-Identifier: MIT
// Checking UTF-8 and reading Latin-1.
#include "protocol/wire_text.h"

#include <cstdint>
#include <cstring>

namespace {

// Decides whether received bytes are UTF-8 and turns them into UTF-8 text either way. TextFromWire
// settles the question for the input as a whole: if IsValidUtf8 accepts it, it is copied,
// otherwise each byte is read as Latin-1. LengthOfWholeCharacters looks only at the tail, to find
// a character whose last bytes are absent.
bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::size_t Utf8SequenceLength(unsigned char lead) {
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

bool IsValidUtf8(std::string_view bytes) {
    constexpr std::uint64_t HighBits = 0x8080808080808080;
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Eight bytes at once while they are all ASCII, as nearly every message is.
        if (std::uint64_t eight = 0; i + sizeof eight <= bytes.size()) {
            // Copying allows any alignment, and byte order does not matter because the mask is the
            // same in each byte.
            std::memcpy(&eight, bytes.data() + i, sizeof eight);
            if ((eight & HighBits) == 0) {
                i += sizeof eight;
                continue;
            }
        }
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        std::uint32_t codePoint = 0;
        std::uint32_t smallest = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, codePoint = lead & 0x1F, smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, codePoint = lead & 0x0F, smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, codePoint = lead & 0x07, smallest = 0x10000;
        } else {
            return false;
        }
        // Must come before the loop below, which reads up to bytes[i + length - 1].
        if (i + length > bytes.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<unsigned char>(bytes[i + k]);
            if (!IsContinuation(byte)) return false;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC, which is
            // above the smallest of 0x800 for three bytes.
            codePoint = (codePoint << 6) | (byte & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and values past Unicode's end are not UTF-8.
        if (codePoint < smallest || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string TextFromWire(std::string_view bytes) {
    if (IsValidUtf8(bytes)) return std::string(bytes);
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            // Latin-1 values equal their code points, so two bytes are enough: E9 becomes C3 A9.
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

std::size_t LengthOfWholeCharacters(std::string_view bytes) {
    constexpr std::size_t LongestSequence = 4;
    // A cut character has at most three of its bytes here, so looking further back is pointless.
    for (std::size_t back = 1; back < LongestSequence && back <= bytes.size(); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if (IsContinuation(byte)) continue;
        const std::size_t kept = bytes.size() - back;
        // For 61 E2 82, the lead E2 is found at back 2 but needs 3 bytes, so 1 byte is kept.
        if (Utf8SequenceLength(byte) > back && IsValidUtf8(bytes.substr(0, kept))) return kept;
        break;
    }
    return bytes.size();
}
