// SPDX-License-Identifier: MIT
// The program's own words on the terminal: the answers to --help and --version, the complaint
// about an option it does not know, and the line that says no desktop could be opened.
#pragma once

// The answer to --help (-h).
constexpr char HelpText[] =
    "Usage: bixo [-h | --help] [-v | --version] [--no-lan]\n"
    "            [--relay turn:HOST[:PORT] [--relay-credentials FILE]]\n"
    "\n"
    "Bixo is a paddle-and-ball game for two players over the network. Start it\n"
    "twice: one player picks Server, a port and a name; the other picks Client,\n"
    "types the host's address, the same port and a name. Each moves a paddle\n"
    "with the mouse. The game ignores arguments that are not options.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -v, --version  show the version and exit\n"
    "  --no-lan       do not look for games on this network in the setup window\n"
    "  --relay turn:HOST[:PORT]\n"
    "                 offer the host a box to let players on the internet join\n"
    "                 through this TURN relay (port 3478 unless given)\n"
    "  --relay-credentials FILE\n"
    "                 the relay's user name on the first line of FILE and its\n"
    "                 password on the second (default ~/.config/bixo/relay);\n"
    "                 only its owner may read it\n"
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

// The relay named on the command line, and its credentials' file, when they cannot be used; each
// is one line after ComplaintPrefix, and the program ends with 2.
constexpr char RelayNameComplaint[] =
    "--relay wants turn:HOST or turn:HOST:PORT, as in turn:relay.example.org:3478.\n";
constexpr char RelayCredentialsWithoutRelayComplaint[] = "--relay-credentials needs --relay.\n";
constexpr char RelayNoCredentialsComplaint[] =
    "--relay needs the relay's user name and password, in the file that --relay-credentials "
    "names or in ~/.config/bixo/relay.\n";
// %1: the file.
constexpr char RelayCredentialsUnreadableComplaint[] = "cannot read the relay's credentials in %1.\n";
constexpr char RelayCredentialsNotAFileComplaint[] =
    "%1 is not a regular file: the relay's credentials must be in one.\n";
constexpr char RelayCredentialsOpenComplaint[] =
    "others can read %1, which holds the relay's password: make it yours alone with "
    "'chmod 600 %1'.\n";
constexpr char RelayCredentialsFormComplaint[] =
    "%1 must hold two lines: the relay's user name, then its password.\n";
