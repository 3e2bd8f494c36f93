// SPDX-License-Identifier: MIT
// The other player's name as this side shows it: one readable line of at most MaxNameLength
// characters, whatever the other side sent.
#pragma once

#include <string>
#include <string_view>

// Takes UTF-8 (bytes that are not are dropped) and drops the control characters (C0, DEL, C1) and
// the line and paragraph separators, which would break the caption into lines or show as boxes,
// and the bidirectional marks, overrides and isolates, which would reorder the caption around the
// name; then keeps the first MaxNameLength characters (code points) of what is left. A name whose
// kept characters are all invisible (spaces, zero-width and other format characters) is empty.
std::string ReadableName(std::string_view utf8Name);
