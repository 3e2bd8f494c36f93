// SPDX-License-Identifier: MIT
// The other copy of the game as a program of its own: a real client game session, without a
// display, that connects to the port given on its command line as the player Eve. The fault
// tests kill it or stop it to see what the server's player then meets. Each box that it shows is
// written to its standard output as "box: title|text", and answered at once, as a player would,
// so that the copy ends.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "core/game_settings.h"
#include "ui/frm_game.h"
#include "ui/game_session.h"

namespace {

struct SessionParts {
    GameSettings settings;
    frmGame window;
};

class AnsweringSession : private SessionParts, public GameSession {
  public:
    explicit AnsweringSession(int port) : GameSession(settings, window) {
        settings.IsServer = false;
        settings.PlayerName = "Eve";
        settings.ServerHost = "127.0.0.1";
        settings.ServerPort = port;
    }

    void ShowMessage(std::string_view title, std::string_view text,
                     std::string_view detail) override {
        std::printf("box: %.*s|%.*s\n", static_cast<int>(title.size()), title.data(),
                    static_cast<int>(text.size()), text.data());
        std::fflush(stdout);
        GameSession::ShowMessage(title, text, detail);
        QTimer::singleShot(0, this, [this] {
            for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
                box->button(QMessageBox::Ok)->click();
            }
        });
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    AnsweringSession session(std::atoi(argv[1]));
    QObject::connect(&session, &GameSession::ended, &application, &QApplication::quit);
    session.Start();
    return application.exec();
}
