// SPDX-License-Identifier: MIT
// The system's reason for a failed socket call, in the words that Qt's own sockets give it, so
// that a player reads the same reason whichever socket met it.
#pragma once

#include <QString>

QString SocketErrorText(int error);
