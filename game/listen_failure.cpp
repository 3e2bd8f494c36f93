// SPDX-License-Identifier: MIT
// Why the server could not listen, told so that the player knows what to try next.
#include "game/listen_failure.h"

#include "game/connection_texts.h"

namespace {

// Ports below this one need the administrator's rights on Linux.
constexpr std::int32_t FirstUnprivilegedPort = 1024;

}  // namespace

std::string DescribeListenFailure(std::int32_t port, ListenError error, std::string_view detail) {
    std::string text = std::string(ListenFailedText) + std::to_string(port) + ": ";
    switch (error) {
        case ListenError::PortInUse:
            text += PortInUseText;
            break;
        case ListenError::AccessDenied:
            text += port < FirstUnprivilegedPort ? LowPortText : ListenRefusedText;
            break;
        case ListenError::Other:
            text += std::string(detail) + ".";
            break;
    }
    return text;
}
