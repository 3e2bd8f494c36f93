// SPDX-License-Identifier: MIT
// The words with which the setup window's checks tell the player what to put right.
#pragma once

#include <string_view>

constexpr std::string_view NoServerText = "You must enter a server to connect to.";
constexpr std::string_view NoPortText = "You must enter a portnumber to use.";
constexpr std::string_view NoNameText = "You must enter a name to use.";
constexpr std::string_view BadPortText = "The port must be a number from 1 to 65535.";
constexpr std::string_view SeparatorInNameText = "The name cannot contain _#_.";
