// SPDX-License-Identifier: MIT
// A Qt message handler that watches the start of the application.
#include "app/desktop_check.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app_texts.h"

namespace {

QtMessageHandler defaultHandler = nullptr;

// Qt's own words on the display, kept until it is clear whether the desktop opened.
QString displayComplaints;

// While the application starts, Qt's complaints about the display are held back; a fatal one
// means there is no desktop to show the windows on, which is said in one line, followed by Qt's
// reasons, since a wrong QT_QPA_PLATFORM or a missing compositor must not read as "no desktop".
void DuringStart(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        std::fputs(NoDesktopText, stderr);
        std::fputs(qPrintable(displayComplaints), stderr);
        std::fprintf(stderr, "%s%s\n", QtWordsPrefix, qPrintable(message));
        std::_Exit(EXIT_FAILURE);
    }
    if (context.category != nullptr && std::strncmp(context.category, "qt.qpa", 6) == 0) {
        displayComplaints += QtWordsPrefix + message + "\n";
        return;
    }
    if (defaultHandler != nullptr) {
        defaultHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}

}  // namespace

void InstallDesktopCheck() { defaultHandler = qInstallMessageHandler(DuringStart); }

void DesktopFound() { qInstallMessageHandler(defaultHandler); }
