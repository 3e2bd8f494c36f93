// SPDX-License-Identifier: MIT
// The two questions the program answers from its command line, before any window opens.
#pragma once

#include <optional>
#include <string>

// The text to print for --help or --version, whichever comes first. Any other command line gets
// nothing: the game takes no options and ignores every other argument.
std::optional<std::string> AnswerCommandLine(int argc, const char* const* argv);
