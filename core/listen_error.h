// SPDX-License-Identifier: MIT
// Why the server could not listen on the chosen port.
#pragma once

enum class ListenError {
    PortInUse,
    AccessDenied,  // on Linux, a port below 1024 without the administrator's rights
    Other,
};
