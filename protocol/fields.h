// Splitting a message into its fields.
#pragma once

#include <string_view>
#include <vector>

// Splits at every "_#_", found from the left without overlap; empty fields are kept. The
// fields point into the text.
std::vector<std::string_view> SplitFields(std::string_view text);
