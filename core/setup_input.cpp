// SPDX-License-Identifier: MIT
// Reading the port and checking the setup window's fields.
#include "core/setup_input.h"

#include "core/field_separator.h"
#include "core/setup_texts.h"
#include "core/whole_number.h"

namespace {

constexpr std::string_view Blanks = " \t\r\n\v\f";

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

}  // namespace

std::optional<std::int32_t> ReadPort(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    const std::optional<std::int32_t> port = ReadWholeNumber(text);
    if (!port || *port < LowestPort || *port > HighestPort) return std::nullopt;
    return port;
}

std::variant<CheckedSetup, SetupProblem> CheckSetupInput(bool isServer, std::string_view server,
                                                         std::string_view port,
                                                         std::string_view name) {
    if (server.empty() && !isServer) return SetupProblem{std::string(NoServerText)};
    if (port.empty()) return SetupProblem{std::string(NoPortText)};
    if (name.empty()) return SetupProblem{std::string(NoNameText)};
    const std::optional<std::int32_t> portNumber = ReadPort(port);
    if (!portNumber) return SetupProblem{std::string(BadPortText)};
    if (name.find(FieldSeparator) != std::string_view::npos) {
        return SetupProblem{std::string(SeparatorInNameText)};
    }
    return CheckedSetup{std::string(Trimmed(server)), *portNumber, std::string(name)};
}
