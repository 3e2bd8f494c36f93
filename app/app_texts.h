// SPDX-License-Identifier: MIT
// The program's own words on the terminal: the answers to --help and --version, the complaint
// about an option it does not know, and the line that says no desktop could be opened.
#pragma once

// The answer to --help (-h).
constexpr char HelpText[] =
    "Usage: bixo [-h | --help] [-v | --version] [--no-lan]\n"
    "\n"
    "Bixo is a paddle-and-ball game for two players over the network. Start it\n"
    "twice: one player picks Server, a port and a name; the other picks Client,\n"
    "types the host's address, the same port and a name. Each moves a paddle\n"
    "with the mouse. The game ignores arguments that are not options.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -v, --version  show the version and exit\n"
    "  --no-lan       do not look for games on this network in the setup window\n"
    "\n"
    "Qt's own options, such as -platform, -display and -style, are passed on to Qt.\n"
    "The manual page bixo(6) tells how to play and what each message means.\n";

// The answer to --version (-v) is this and the version.
constexpr char VersionPrefix[] = "bixo ";
// An option that the game does not know: this, Qt's words for it, then TryHelpText.
constexpr char ComplaintPrefix[] = "bixo: ";
constexpr char TryHelpText[] = "Try 'bixo --help' for more information.\n";

// Without a display, this line, then Qt's own words on it, each after QtWordsPrefix.
constexpr char NoDesktopText[] = "Bixo needs a graphical desktop, and none could be opened.\n";
constexpr char QtWordsPrefix[] = "Qt: ";
