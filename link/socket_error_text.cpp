// SPDX-License-Identifier: MIT
// The reasons that Qt words in its own way; every other one as the system words it.
#include "link/socket_error_text.h"

#include <cerrno>
#include <cstring>

QString SocketErrorText(int error) {
    switch (error) {
        case ECONNREFUSED:
            return QStringLiteral("Connection refused");
        case ENETUNREACH:
            return QStringLiteral("Network unreachable");
        case EHOSTUNREACH:
            return QStringLiteral("Host unreachable");
        case ETIMEDOUT:
            return QStringLiteral("Connection timed out");
        case EACCES:
        case EPERM:
            return QStringLiteral("Permission denied");
        case EADDRINUSE:
            return QStringLiteral("The bound address is already in use");
        case EADDRNOTAVAIL:
            return QStringLiteral("The address is not available");
        default:
            return QString::fromLocal8Bit(std::strerror(error));
    }
}
