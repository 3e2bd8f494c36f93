// SPDX-License-Identifier: MIT
// How text travels on the link: as UTF-8. Bytes that are not valid UTF-8 come from an older
// peer that sent Latin-1, and are read as such, so its player's name still shows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// How many bytes the UTF-8 sequence that begins with this byte takes, judged by this byte alone;
// 1 for ASCII and for a byte that begins no sequence.
std::size_t Utf8SequenceLength(unsigned char lead);

bool IsValidUtf8(std::string_view bytes);

// The received bytes as UTF-8 text.
std::string TextFromWire(std::string_view bytes);

// How many of the bytes remain once a UTF-8 character cut short at their end is left off, so a
// text read before the rest of it has arrived does not show that character as Latin-1. Bytes
// that are not UTF-8 before the end are kept whole.
std::size_t LengthOfWholeCharacters(std::string_view bytes);
