// The program's start: the application object and the setup window, which starts the game.
#include <QApplication>

#include "desktop_check.h"
#include "frm_setup.h"
#include "game_settings.h"

int main(int, char** argv) {
    // The game takes nothing from its command line; Qt gets only the program's name.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    InstallDesktopCheck();
    QApplication application(qtArgc, qtArgv);
    DesktopFound();

    GameSettings settings;
    frmSetup setup(settings);
    // The windows of a game that has ended are hidden, not closed, so the end is said outright.
    QObject::connect(&setup, &frmSetup::gameEnded, &application, &QApplication::quit);
    setup.show();
    return application.exec();
}
