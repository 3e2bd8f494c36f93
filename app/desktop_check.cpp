// A Qt message handler that watches the start of the application.
#include "desktop_check.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

QtMessageHandler defaultHandler = nullptr;

// While the application starts, Qt's complaints about the display are replaced by one line; a
// fatal one means there is no desktop to show the windows on.
void DuringStart(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        std::fputs("Bixo needs a graphical desktop, and none could be opened.\n", stderr);
        std::_Exit(EXIT_FAILURE);
    }
    if (context.category != nullptr && std::strncmp(context.category, "qt.qpa", 6) == 0) return;
    if (defaultHandler != nullptr) {
        defaultHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}

}  // namespace

void InstallDesktopCheck() { defaultHandler = qInstallMessageHandler(DuringStart); }

void DesktopFound() { qInstallMessageHandler(defaultHandler); }
