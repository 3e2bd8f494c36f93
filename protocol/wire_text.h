// How text travels on the link: as UTF-8. Bytes that are not valid UTF-8 come from an older
// peer that sent Latin-1, and are read as such, so its player's name still shows.
#pragma once

#include <string>
#include <string_view>

bool IsValidUtf8(std::string_view bytes);

// The received bytes as UTF-8 text.
std::string TextFromWire(std::string_view bytes);
