// SPDX-License-Identifier: MIT
// The router tests' look at the reach layer's router room alone: asks the router for a port as the
// game does, prints the waiting field's words for the way in that it gives and how long the router
// took each time that they change, holds the mapping until a line comes on standard input, then
// lets go and prints how long the removal took. RECHECK_MS, when given, is how often the held mapping is looked at again. With --ipv6, the
// router is also asked to let TCP connections in to that IPv6 address through its firewall, and
// the lines of its answers are "answer6", "way6" and "asked6_ms".
// Usage: router_probe PORT [RECHECK_MS] [--ipv6 ADDRESS]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "reach/router/router_port.h"
#include "ui/waiting_lines.h"

namespace {

// No router takes longer to answer than this; the tests' own bound is shorter.
constexpr int AnswerBoundMs = 30000;

void PrintLine(const char* what, const QString& text) {
    std::printf("%s %s\n", what, text.toUtf8().constData());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QString ipv6Address;
    int plainArguments = argc;
    if (argc >= 4 && std::strcmp(argv[argc - 2], "--ipv6") == 0) {
        ipv6Address = QString::fromLocal8Bit(argv[argc - 1]);
        plainArguments = argc - 2;
    }
    if (plainArguments != 2 && plainArguments != 3) {
        std::fputs("usage: router_probe PORT [RECHECK_MS] [--ipv6 ADDRESS]\n", stderr);
        return 2;
    }
    const auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
    const std::chrono::milliseconds recheck = plainArguments == 3
                                                  ? std::chrono::milliseconds(std::atoi(argv[2]))
                                                  : RouterRecheckInterval;
    QCoreApplication application(argc, argv);
    auto routerPort = std::make_unique<RouterPort>(recheck);
    // From the moment of asking until each answer comes back to this thread.
    QElapsedTimer asking;
    QTimer noAnswer;
    noAnswer.setSingleShot(true);
    QObject::connect(&noAnswer, &QTimer::timeout, &application, [&] {
        std::puts("no answer");
        application.exit(1);
    });
    QObject::connect(routerPort.get(), &RouterPort::answered, &application,
                     [&](const RouterAnswer& answer) {
                         const bool ipv6 = answer.family == RouterAnswer::Family::Ipv6;
                         if (!ipv6) noAnswer.stop();
                         PrintLine(ipv6 ? "answer6" : "answer",
                                   WayInLine(WayInOf(answer, routerPort->LanAddressUsed()), port));
                         PrintLine(ipv6 ? "way6" : "way",
                                   answer.way.isEmpty() ? QStringLiteral("none") : answer.way);
                         PrintLine(ipv6 ? "asked6_ms" : "asked_ms",
                                   QString::number(asking.elapsed()));
                     });
    // Any line, or the end of standard input, ends the game.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char byte = 0;
        if (read(STDIN_FILENO, &byte, 1) == 1 && byte != '\n') return;
        input.setEnabled(false);
        QElapsedTimer removal;
        removal.start();
        routerPort.reset();
        PrintLine("removed_ms", QString::number(removal.elapsed()));
        application.quit();
    });
    asking.start();
    routerPort->Open(port, ipv6Address);
    PrintLine("lan", routerPort->LanAddressUsed());
    PrintLine("asking", WayInLine({.kind = WayIn::Kind::RouterIpv4,
                                     .reason = WayIn::Reason::Asking},
                                    port));
    noAnswer.start(AnswerBoundMs);
    return application.exec();
}
