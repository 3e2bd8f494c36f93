// SPDX-License-Identifier: MIT
// The checks of what the player typed into the setup window, in the order they are made, and the
// values that Ok stores once they all pass.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

constexpr std::int32_t LowestPort = 1;
constexpr std::int32_t HighestPort = 65535;

// A longer name would not fit the messages that the other side reads, so the name box takes no
// more characters than this.
constexpr int MaxNameLength = 32;

// What Ok stores in the settings.
struct CheckedSetup {
    std::string ServerHost;  // without the spaces typed around it
    std::int32_t ServerPort = 0;
    std::string PlayerName;
};

// The message of the first check that failed.
struct SetupProblem {
    std::string message;
};

// The port that the text names once read and rounded, with spaces around it allowed, if it is
// a whole number from LowestPort to HighestPort.
std::optional<std::int32_t> ReadPort(std::string_view text);

// Checks the fields in order and gives the first problem, or the values to store. A field counts
// as empty only when it holds no characters at all.
std::variant<CheckedSetup, SetupProblem> CheckSetupInput(bool isServer, std::string_view server,
                                                         std::string_view port,
                                                         std::string_view name);
