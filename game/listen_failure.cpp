// SPDX-License-Identifier: MIT
// Why the server could not listen, told so that the player knows what to try next.
#include "game/listen_failure.h"

namespace {

// Ports below this one need the administrator's rights on Linux.
constexpr std::int32_t FirstUnprivilegedPort = 1024;

}  // namespace

std::string DescribeListenFailure(std::int32_t port, ListenError error, std::string_view detail) {
    std::string text = "The game could not listen on port " + std::to_string(port) + ": ";
    switch (error) {
        case ListenError::PortInUse:
            text += "another program is already using it. Choose another port.";
            break;
        case ListenError::AccessDenied:
            if (port < FirstUnprivilegedPort) {
                text +=
                    "a port below 1024 needs administrator rights. "
                    "A port from 1024 up works without them.";
            } else {
                text += "the system does not allow it. Choose another port.";
            }
            break;
        case ListenError::Other:
            text += std::string(detail) + ".";
            break;
    }
    return text;
}
