// SPDX-License-Identifier: MIT
// The router tests' look at the reach layer alone: asks the router for a port as the game does,
// prints the waiting field's words and how long the router took, holds the mapping until a line
// comes on standard input, then lets go and prints how long the removal took.
// Usage: router_probe PORT
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "reach/router_port.h"

namespace {

// No router takes longer to answer than this; the tests' own bound is shorter.
constexpr int AnswerBoundMs = 30000;

void PrintLine(const char* what, const QString& text) {
    std::printf("%s %s\n", what, text.toUtf8().constData());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: router_probe PORT\n", stderr);
        return 2;
    }
    const auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
    QCoreApplication application(argc, argv);
    auto routerPort = std::make_unique<RouterPort>();
    // From the moment of asking until the answer comes back to this thread.
    QElapsedTimer asking;
    QObject::connect(routerPort.get(), &RouterPort::answered, &application,
                     [&](const RouterAnswer& answer) {
                         PrintLine("answer", RouterAnswerLine(answer, port,
                                                              routerPort->LanAddressUsed()));
                         PrintLine("way", answer.way.isEmpty() ? QStringLiteral("none")
                                                               : answer.way);
                         PrintLine("asked_ms", QString::number(asking.elapsed()));
                         application.quit();
                     });
    asking.start();
    routerPort->Open(port);
    PrintLine("lan", routerPort->LanAddressUsed());
    PrintLine("asking", RouterAskingLine(port));
    QTimer::singleShot(AnswerBoundMs, &application, [&] {
        std::puts("no answer");
        application.exit(1);
    });
    if (application.exec() != 0) return 1;
    std::string line;
    std::getline(std::cin, line);
    QElapsedTimer removal;
    removal.start();
    routerPort.reset();
    PrintLine("removed_ms", QString::number(removal.elapsed()));
    return 0;
}
