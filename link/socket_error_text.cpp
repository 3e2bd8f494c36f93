// SPDX-License-Identifier: MIT
// The reasons that Qt words in its own way; every other one as the system words it.
#include "link/socket_error_text.h"

#include <cerrno>
#include <cstring>

#include "link/link_texts.h"

QString SocketErrorText(int error) {
    switch (error) {
        case ECONNREFUSED:
            return QString(ConnectionRefusedText);
        case ENETUNREACH:
            return QString(NetworkUnreachableText);
        case EHOSTUNREACH:
            return QString(HostUnreachableText);
        case ETIMEDOUT:
            return QString(ConnectionTimedOutText);
        case EACCES:
        case EPERM:
            return QString(PermissionDeniedText);
        case EADDRINUSE:
            return QString(AddressInUseText);
        case EADDRNOTAVAIL:
            return QString(AddressNotAvailableText);
        default:
            return QString::fromLocal8Bit(std::strerror(error));
    }
}
