// SPDX-License-Identifier: MIT
// The answers to --help and --version, which need no display, so they are given before Qt
// starts, and the search for games on this network that --no-lan turns off.
#include "app/command_line.h"

#include <string_view>

#include "app/bixo_info.h"

namespace {

constexpr std::string_view HelpText =
    "Usage: bixo [--help | --version]\n"
    "\n"
    "Bixo is a paddle-and-ball game for two players over the network. Start it\n"
    "twice: one player picks Server, a port and a name; the other picks Client,\n"
    "types the host's address, the same port and a name. Each moves a paddle\n"
    "with the mouse. The game takes no other options and ignores other arguments.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "  --no-lan   do not look for games on this network in the setup window\n"
    "\n"
    "The manual page bixo(6) tells how to play and what each message means.\n";

}  // namespace

std::optional<std::string> AnswerCommandLine(int argc, const char* const* argv) {
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--help") return std::string(HelpText);
        if (argument == "--version") return std::string("bixo ") + BixoVersion + "\n";
    }
    return std::nullopt;
}

bool LanSearchWanted(int argc, const char* const* argv) {
    for (int index = 1; index < argc; ++index) {
        if (std::string_view(argv[index]) == "--no-lan") return false;
    }
    return true;
}
