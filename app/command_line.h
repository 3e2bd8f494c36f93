// SPDX-License-Identifier: MIT
// What the program takes from its command line, before any window opens: the two questions it
// answers, a complaint about an option it does not know, whether the setup window looks for games
// on this network, the relay that the host may offer, and the options that are Qt's own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/relay_account.h"

struct CommandLine {
    // The text to print on standard output for --help or --version, then to exit with 0.
    std::optional<std::string> answer;
    // The text to print on standard error for an option that the game does not know, or one
    // without its value, then to exit with 2.
    std::optional<std::string> complaint;
    // False when --no-lan is given: then the client role does not listen for the games that
    // announce themselves on this network, and nothing joins the network's multicast groups.
    bool lanSearch = true;
    // The relay that --relay names, with its credentials; none unless named.
    std::optional<RelayAccount> relay;
    // The program's name and Qt's own options with their values, for the application object.
    std::vector<std::string> qtArguments;
};

// Reads the command line without Qt's application object, so that no display is needed.
CommandLine ReadCommandLine(int argc, const char* const* argv);
