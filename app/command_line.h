// SPDX-License-Identifier: MIT
// What the program takes from its command line, before any window opens: the two questions it
// answers, and whether the setup window looks for games on this network.
#pragma once

#include <optional>
#include <string>

// The text to print for --help or --version, whichever comes first. Any other command line gets
// nothing: the game ignores every argument other than these and --no-lan.
std::optional<std::string> AnswerCommandLine(int argc, const char* const* argv);

// False when --no-lan is given: then the client role does not listen for the games that announce
// themselves on this network, and nothing joins the network's multicast groups.
bool LanSearchWanted(int argc, const char* const* argv);
