// SPDX-License-Identifier: MIT
// Asking the system for a free port.
#include "tests/integration/free_port.h"

#include <QTcpServer>

int FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::Any, 0);
    return probe.serverPort();
}
