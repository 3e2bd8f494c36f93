// The checks of what the player typed into the setup window, in the order they are made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

constexpr std::int32_t LowestPort = 1;
constexpr std::int32_t HighestPort = 65535;

// The port that the text names once read and rounded, with spaces around it allowed, if it is
// a whole number from LowestPort to HighestPort.
std::optional<std::int32_t> ReadPort(std::string_view text);

// The message for the first check that fails, or nothing when all pass. A field counts as empty
// only when it holds no characters at all.
std::optional<std::string> FindSetupProblem(bool isServer, std::string_view server,
                                            std::string_view port, std::string_view name);
