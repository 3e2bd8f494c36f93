// SPDX-License-Identifier: MIT
// The other copy of the game as a program of its own: a real client game session, without a
// display, that connects to the port given on its command line as the player Eve. The fault
// tests kill it or stop it to see what the server's player then meets. Each box that it shows is
// written to its standard output as "box: title|text", and answered at once, as a player would,
// so that the copy ends; its first MOVE is told as "moving".
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "app/game_parts.h"
#include "core/game_settings.h"
#include "tests/support/watched_ports.h"

namespace {

// Each box is told on standard output as it opens, and answered on the event loop's next turn.
void AnswerBoxes(WatchedPorts& watch, frmGame& window) {
    watch.messageShown = [&window](std::string_view title, std::string_view text,
                                   std::string_view) {
        std::printf("box: %.*s|%.*s\n", static_cast<int>(title.size()), title.data(),
                    static_cast<int>(text.size()), text.data());
        std::fflush(stdout);
        QTimer::singleShot(0, &window, [&window] {
            for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
                box->button(QMessageBox::Ok)->click();
            }
        });
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    GameSettings settings;
    settings.IsServer = false;
    settings.PlayerName = "Eve";
    settings.ServerHost = "127.0.0.1";
    settings.ServerPort = std::atoi(argv[1]);
    WatchedPorts watch;
    GameParts game(settings, {}, {}, [&watch](GamePorts served) { return watch.Around(served); });
    AnswerBoxes(watch, game.Window());
    watch.moved = [told = false](std::string_view) mutable {
        if (told) return;
        told = true;
        std::printf("moving\n");
        std::fflush(stdout);
    };
    QObject::connect(&game, &GameParts::ended, &application, &QApplication::quit);
    game.Start();
    return application.exec();
}
