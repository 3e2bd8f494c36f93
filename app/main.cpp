// SPDX-License-Identifier: MIT
// The program's start: the application object and the setup window, which starts the game.
#include <QApplication>
#include <QIcon>
#include <cstdio>

#include "app/bixo_info.h"
#include "app/command_line.h"
#include "app/desktop_check.h"
#include "app/qt_defaults.h"
#include "app/short_slice.h"
#include "app/window_system.h"
#include "core/game_settings.h"
#include "ui/frm_setup.h"

int main(int argc, char** argv) {
    // --help and --version are answered before Qt starts, so that they work without a display.
    if (const auto answer = AnswerCommandLine(argc, argv)) {
        std::fputs(answer->c_str(), stdout);
        return 0;
    }

    const bool lanSearch = LanSearchWanted(argc, argv);
    // The game takes nothing else from its command line; Qt gets only the program's name.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    PreferWindowSystemThatHonoursWindowButtons();
    ChooseLightQtDefaults();
    // Asked for before Qt starts its threads; the game's ticks all run on this one.
    AskForShortSlices();
    InstallDesktopCheck();
    QApplication application(qtArgc, qtArgv);
    DesktopFound();
    // The desktop finds the game's entry, and with it the name and icon, by this name.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(BixoAppId));
    // The class of the X windows, by which window managers group them and which the desktop
    // entry's StartupWMClass names.
    QCoreApplication::setApplicationName(QStringLiteral("Bixo"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/window_icon.png")));

    GameSettings settings;
    frmSetup setup(settings, LanSearch{.on = lanSearch});
    // The windows of a game that has ended are hidden, not closed, so the end is said outright.
    QObject::connect(&setup, &frmSetup::gameEnded, &application, &QApplication::quit);
    setup.show();
    return application.exec();
}
