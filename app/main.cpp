// SPDX-License-Identifier: MIT
// The program's start: the application object and the program's parts, whose setup window
// asks for the game.
#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/bixo_info.h"
#include "app/command_line.h"
#include "app/desktop_check.h"
#include "app/program.h"
#include "app/qt_defaults.h"
#include "app/short_slice.h"
#include "app/window_system.h"
#include "core/game_settings.h"

int main(int argc, char** argv) {
    // The command line is answered before Qt starts, so that that works without a display.
    CommandLine commandLine = ReadCommandLine(argc, argv);
    if (commandLine.answer) {
        std::fputs(commandLine.answer->c_str(), stdout);
        return 0;
    }
    if (commandLine.complaint) {
        std::fputs(commandLine.complaint->c_str(), stderr);
        return 2;
    }

    // Qt gets the program's name and its own options; the application object keeps the strings.
    std::vector<std::string> qtStrings = commandLine.qtArguments;
    std::vector<char*> qtArgv;
    for (std::string& argument : qtStrings) qtArgv.push_back(argument.data());
    qtArgv.push_back(nullptr);
    int qtArgc = static_cast<int>(qtStrings.size());
    PreferWindowSystemThatHonoursWindowButtons();
    ChooseLightQtDefaults();
    // Asked for before Qt starts its threads; the game's ticks all run on this one.
    AskForShortSlices();
    InstallDesktopCheck();
    QApplication application(qtArgc, qtArgv.data());
    DesktopFound();
    // The desktop finds the game's entry, and with it the name and icon, by this name.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(BixoAppId));
    // The class of the X windows, by which window managers group them and which the desktop
    // entry's StartupWMClass names.
    QCoreApplication::setApplicationName(QStringLiteral("Bixo"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/window_icon.png")));

    GameSettings settings;
    // The relay's account, and the password in it, is moved on, not copied.
    Program program(settings, LanSearch{.on = commandLine.lanSearch}, std::move(commandLine.relay));
    // The windows of a game that has ended are hidden, not closed, so the end is said outright.
    QObject::connect(&program, &Program::gameEnded, &application, &QApplication::quit);
    program.Setup().show();
    return application.exec();
}
