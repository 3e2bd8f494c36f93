// SPDX-License-Identifier: MIT
// The relay that the command line names, `--relay turn:HOST[:PORT]`, and its long-term
// credential: two lines of the file that `--relay-credentials` names, or of
// ~/.config/bixo/relay, the user name first and then the password. Two lines rather than one
// "user:password" because a relay's time-limited user names hold a colon themselves
// ("1767225600:ann"), and a password may too. The file must be its owner's alone.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

#include "core/relay_account.h"

// A credentials file longer than this is no file of two short lines.
constexpr std::size_t MostCredentialsBytes = 4096;

// What is wrong with the options, as one line for standard error.
struct RelayComplaint {
    std::string text;
};

// The relay's host and port from `turn:HOST[:PORT]`: a host name, an IPv4 address or an IPv6
// address in brackets, and a port from 1 to 65535 in decimal; nothing for anything else.
std::optional<RelayAccount> ReadRelayName(const std::string& name);

// The account that the options give: nothing when neither is given; a complaint for a name that
// is not one, credentials without a relay, a file that is missing, unreadable, not a regular file
// (a FIFO, a device, a folder), readable by others, longer than MostCredentialsBytes or not of two
// lines. `defaultFile` is read only when a relay is named and no file is. Once a relay is named,
// before the file is read, the program is made one that leaves no core dump, for good.
std::variant<std::monostate, RelayAccount, RelayComplaint> ReadRelayOptions(
    const std::optional<std::string>& name, const std::optional<std::string>& credentialsFile,
    const std::string& defaultFile);

// ~/.config/bixo/relay.
std::string DefaultRelayCredentialsFile();
