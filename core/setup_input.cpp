// Reading the port and checking the setup window's fields.
#include "setup_input.h"

#include "whole_number.h"

std::optional<std::int32_t> ReadPort(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    const std::optional<std::int32_t> port = ReadWholeNumber(text);
    if (!port || *port < LowestPort || *port > HighestPort) return std::nullopt;
    return port;
}

std::optional<std::string> FindSetupProblem(bool isServer, std::string_view server,
                                            std::string_view port, std::string_view name) {
    if (server.empty() && !isServer) return "You must enter a server to connect to.";
    if (port.empty()) return "You must enter a portnumber to use.";
    if (name.empty()) return "You must enter a name to use.";
    if (!ReadPort(port)) return "The port must be a number from 1 to 65535.";
    return std::nullopt;
}
