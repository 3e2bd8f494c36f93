// SPDX-License-Identifier: MIT
// The other copy of the game as a program of its own: a real client game session, without a
// display, that connects to the port given on its command line as the player Eve. The fault
// tests kill it or stop it to see what the server's player then meets.
#include <QApplication>
#include <cstdlib>

#include "core/game_settings.h"
#include "ui/frm_game.h"
#include "ui/game_session.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    GameSettings settings;
    settings.IsServer = false;
    settings.PlayerName = "Eve";
    settings.ServerHost = "127.0.0.1";
    settings.ServerPort = std::atoi(argv[1]);
    frmGame window;
    GameSession session(settings, window);
    QObject::connect(&session, &GameSession::ended, &application, &QApplication::quit);
    session.Start();
    return application.exec();
}
