// SPDX-License-Identifier: MIT
// The setup window as the player meets it: its controls, the focus order, the role choice, the
// checks at Ok with their messages, and the start of a game with what was typed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <string>
#include <vector>

#include "app/program.h"
#include "core/game_settings.h"
#include "ui/frm_game.h"
#include "ui/frm_setup.h"

namespace {

constexpr int WaitMs = 5'000;
// Outside a network namespace of the test's own nothing may join the network's multicast groups.
constexpr LanSearch NoLanSearch{.on = false};

constexpr char SetupErrorTitle[] = "Bixo setup error";
constexpr char NoServer[] = "You must enter a server to connect to.";
constexpr char NoPort[] = "You must enter a portnumber to use.";
constexpr char NoName[] = "You must enter a name to use.";
constexpr char BadPort[] = "The port must be a number from 1 to 65535.";

// An even port from 1024 up on which nothing listens at the moment; even, so that a half above
// or below it rounds to it.
int FreeEvenPort() {
    for (;;) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::Any, 0)) return 0;
        // The system hands out odd ports here, so try the even one beside it.
        const int port = probe.serverPort() - probe.serverPort() % 2;
        probe.close();
        QTcpServer check;
        if (port >= 1024 && check.listen(QHostAddress::Any, static_cast<quint16>(port))) {
            return port;
        }
    }
}

// The game window that Ok opened and that is on the screen, found as the player finds it: among
// the top-level windows.
frmGame* VisibleGameWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* game = qobject_cast<frmGame*>(window); game && game->isVisible()) return game;
    }
    return nullptr;
}

GameSettings LeftOverSettings() {
    GameSettings settings;
    settings.IsServer = true;
    return settings;
}

// The program's setup window on the desktop, with the game window that its Ok opened, if any.
class SetupWindow : public ::testing::Test {
  protected:
    SetupWindow() { window.show(); }

    template <typename Control>
    Control* Child(const char* name) {
        auto* control = window.findChild<Control*>(name);
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    QLineEdit* Text(const char* name) { return Child<QLineEdit>(name); }
    QRadioButton* Role(int index) {
        return Child<QRadioButton>(index == 0 ? "Option1(0)" : "Option1(1)");
    }

    void PressOk() { Child<QPushButton>("cmdOk")->click(); }

    // Brings the window to the front, as when the player starts the program.
    bool Activate() {
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    static std::vector<QMessageBox*> OpenBoxes(QWidget& owner) {
        std::vector<QMessageBox*> boxes;
        for (QMessageBox* box : owner.findChildren<QMessageBox*>()) {
            if (box->isVisible()) boxes.push_back(box);
        }
        return boxes;
    }

    // The one open box of the setup window, checked for the setup error's look and closed by
    // its Ok button; gives its text, or nothing when no single box is open.
    std::string TakeSetupError() {
        const std::vector<QMessageBox*> boxes = OpenBoxes(window);
        EXPECT_EQ(boxes.size(), 1u);
        if (boxes.size() != 1) return {};
        QMessageBox* box = boxes.front();
        EXPECT_EQ(box->windowTitle(), SetupErrorTitle);
        EXPECT_EQ(box->icon(), QMessageBox::Information);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        const std::string text = box->text().toStdString();
        box->button(QMessageBox::Ok)->click();
        EXPECT_FALSE(box->isVisible());
        return text;
    }

    // Ok was refused: the window stays up for correction and no game began.
    void ExpectStillInSetup() {
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(VisibleGameWindow(), nullptr);
    }

    // The role is left over from elsewhere; the window starts in the client role whatever it is.
    GameSettings settings = LeftOverSettings();
    Program program{settings, NoLanSearch};
    frmSetup& window = program.Setup();
};

// Checks the window's caption, its fixed client area (grown downward below the controls for
// finding the other player) and that it has no minimise or maximise button.
TEST_F(SetupWindow, IsAFixedWindowCalledSetup) {
    EXPECT_EQ(window.windowTitle(), "Setup");
    EXPECT_TRUE(window.isWindow());
    // Without the list of games the client role shows nothing below the buttons.
    EXPECT_EQ(window.size(), QSize(252, 142));
    EXPECT_EQ(window.minimumSize(), QSize(252, 142));
    EXPECT_EQ(window.maximumSize(), QSize(252, 142));
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
}

struct ControlCase {
    const char* name;
    const char* parent;  // the window, or the frame
    QRect geometry;
    const char* text;
};

// Checks every control's parent, place, size and text; the frame's children sit relative to it.
TEST_F(SetupWindow, ControlsSitWhereTheyBelong) {
    const ControlCase cases[] = {
        {"cmdCancel", "frmSetup", QRect(4, 112, 117, 25), "Cancel"},
        {"cmdOk", "frmSetup", QRect(132, 112, 117, 25), "Ok"},
        {"Frame1", "frmSetup", QRect(72, 8, 177, 97), "Settings"},
        {"txtName", "Frame1", QRect(52, 68, 117, 19), ""},
        {"txtPort", "Frame1", QRect(52, 40, 117, 19), "43"},
        {"txtServer", "Frame1", QRect(52, 16, 117, 17), ""},
        {"Label3", "Frame1", QRect(8, 68, 37, 17), "Name:"},
        {"Label2", "Frame1", QRect(8, 40, 29, 17), "Port:"},
        {"Label1", "Frame1", QRect(8, 16, 45, 17), "Server:"},
        {"Option1(1)", "frmSetup", QRect(4, 40, 69, 17), "Server"},
        {"Option1(0)", "frmSetup", QRect(4, 12, 65, 17), "Client"},
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* control = Child<QWidget>(c.name);
        if (!control) continue;
        ASSERT_NE(control->parentWidget(), nullptr);
        EXPECT_EQ(control->parentWidget()->objectName(), c.parent);
        EXPECT_TRUE(control->isVisible());
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(control)) text = button->text();
        if (auto* frame = qobject_cast<QGroupBox*>(control)) text = frame->title();
        if (auto* edit = qobject_cast<QLineEdit*>(control)) text = edit->text();
        if (auto* label = qobject_cast<QLabel*>(control)) text = label->text();
        EXPECT_EQ(text, c.text);
        // A label whose text is wider than its place in this font grows to the right, as far
        // as the text and a pixel for its last glyph's overhang.
        const int advance = control->fontMetrics().horizontalAdvance(text);
        if (qobject_cast<QLabel*>(control) && advance > c.geometry.width()) {
            EXPECT_EQ(control->pos(), c.geometry.topLeft());
            EXPECT_EQ(control->height(), c.geometry.height());
            EXPECT_GE(control->width(), advance);
            EXPECT_LE(control->width(), advance + 2);
        } else {
            EXPECT_EQ(control->geometry(), QRect(c.geometry));
        }
    }
}

struct HeightCase {
    bool lanSearch;
    bool serverRole;
    int height;
};

// Checks that the window keeps room below the buttons only for what it shows there: the list of
// games in the client role while the network is searched, the host's boxes in the server role,
// and nothing at all in the client role without the search, also after a turn in the server role.
TEST(SetupWindowHeight, KeepsRoomOnlyForWhatItShows) {
    const HeightCase cases[] = {
        {false, false, 142},
        {false, true, 270},
        {true, false, 270},
        {true, true, 270},
    };
    for (const HeightCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.lanSearch ? "search on, " : "search off, ")
                                          << (c.serverRole ? "server" : "client"));
        GameSettings settings;
        // A bare window only asks for the search; nothing listens on the network.
        frmSetup window(settings, LanSearch{.on = c.lanSearch});
        window.show();
        QTest::mouseClick(window.findChild<QRadioButton*>("Option1(1)"), Qt::LeftButton);
        if (!c.serverRole) {
            QTest::mouseClick(window.findChild<QRadioButton*>("Option1(0)"), Qt::LeftButton);
        }
        EXPECT_EQ(window.size(), QSize(252, c.height));
        const QRect buttons = window.findChild<QWidget*>("cmdOk")->geometry();
        EXPECT_LE(buttons.bottom(), window.height() - 5) << "the buttons lost their margin";
    }
}

// Checks that a window that rests on the bottom of the screen's available area and grows, with a
// font twice as large or with the host's boxes, moves up to stay whole within it, and keeps its
// left edge.
TEST(SetupWindowHeight, AWindowThatGrowsStaysOnTheScreen) {
    for (const bool byFont : {true, false}) {
        SCOPED_TRACE(byFont ? "a larger font" : "the host's boxes");
        GameSettings settings;
        frmSetup window(settings, LanSearch{.on = false});
        if (byFont) {
            QTest::mouseClick(window.findChild<QRadioButton*>("Option1(1)"), Qt::LeftButton);
        }
        window.show();
        const QRect area = window.screen()->availableGeometry();
        window.move(area.left() + 40, area.bottom() + 1 - window.frameGeometry().height());
        QApplication::processEvents();
        const QRect before = window.frameGeometry();
        ASSERT_EQ(before.bottom(), area.bottom());
        if (byFont) {
            QFont larger = window.font();
            larger.setPointSizeF(larger.pointSizeF() * 2);
            window.setFont(larger);
        } else {
            QTest::mouseClick(window.findChild<QRadioButton*>("Option1(1)"), Qt::LeftButton);
        }
        QApplication::processEvents();
        const QRect after = window.frameGeometry();
        ASSERT_GT(after.height(), before.height()) << "the window did not grow";
        EXPECT_TRUE(area.contains(after)) << "the window reaches past the screen's bottom";
        EXPECT_EQ(after.left(), before.left());
    }
}

// Checks the state the window opens in: the client role chosen and the server field usable;
// with the search of the network off, no list of games.
TEST_F(SetupWindow, OpensInTheClientRole) {
    EXPECT_FALSE(Child<QWidget>("lstLanGames")->isVisible());
    EXPECT_FALSE(Child<QWidget>("lblLanGames")->isVisible());
    EXPECT_FALSE(Child<QWidget>("lblNoLanGames")->isVisible());
    EXPECT_TRUE(Role(0)->isChecked());
    EXPECT_FALSE(Role(1)->isChecked());
    EXPECT_TRUE(Text("txtServer")->isEnabled());
    EXPECT_TRUE(Child<QLabel>("Label1")->isEnabled());
    EXPECT_FALSE(settings.IsServer);
    EXPECT_EQ(VisibleGameWindow(), nullptr);
}

// Steps through the window with Tab from where the focus starts and gives the names visited.
std::vector<std::string> TabRound(int steps) {
    std::vector<std::string> visited;
    for (int i = 0; i < steps; ++i) {
        QWidget* focus = QApplication::focusWidget();
        visited.push_back(focus ? focus->objectName().toStdString() : "(none)");
        if (focus) QTest::keyClick(focus, Qt::Key_Tab);
    }
    return visited;
}

// Checks that the focus starts on the chosen role and that Tab treats the two role buttons as
// one stop, then the server field, port, name, Ok and Cancel, and round again.
TEST_F(SetupWindow, TabFollowsTheFocusOrder) {
    ASSERT_TRUE(Activate());
    EXPECT_EQ(TabRound(7),
              (std::vector<std::string>{"Option1(0)", "txtServer", "txtPort", "txtName", "cmdOk",
                                        "cmdCancel", "Option1(0)"}));
}

// Checks that in the server role the greyed server field is left out of the round.
TEST_F(SetupWindow, TabSkipsTheServerFieldInTheServerRole) {
    ASSERT_TRUE(Activate());
    QTest::mouseClick(Role(1), Qt::LeftButton);
    ASSERT_TRUE(Role(1)->isChecked());
    Role(1)->setFocus();
    EXPECT_EQ(TabRound(8),
              (std::vector<std::string>{"Option1(1)", "txtPort", "txtName", "cmdOk", "cmdCancel",
                                        "chkAnnounce", "chkOpenPort", "Option1(1)"}));
}

// Checks that the host's two choices of being found show only in the server role, start off,
// carry their texts as names, and tick by a click on the box or on its wrapped caption.
TEST_F(SetupWindow, HostsChoicesOfBeingFoundAreOffAndServerOnly) {
    const std::pair<const char*, const char*> boxes[] = {
        {"chkAnnounce", "Let players on this network find this game"},
        {"chkOpenPort", "Open the port on my router"},
    };
    for (const auto& [name, text] : boxes) {
        SCOPED_TRACE(name);
        auto* box = Child<QCheckBox>(name);
        if (!box) continue;
        EXPECT_FALSE(box->isVisible());
        QTest::mouseClick(Role(1), Qt::LeftButton);
        EXPECT_TRUE(box->isVisible());
        EXPECT_FALSE(box->isChecked());
        EXPECT_EQ(box->accessibleName(), text);
        EXPECT_GE(box->mapTo(&window, QPoint(0, 0)).y(), 142);
        auto* caption = qobject_cast<QLabel*>(box->parentWidget()->findChild<QLabel*>());
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text(), text);
        QTest::mouseClick(caption, Qt::LeftButton);
        EXPECT_TRUE(box->isChecked());
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_FALSE(box->isChecked());
        QTest::mouseClick(Role(0), Qt::LeftButton);
        EXPECT_FALSE(box->isVisible());
    }
}

// Checks that the server role greys the server field and its label but keeps the text, and that
// the client role brings them back; the role is what IsServer holds.
TEST_F(SetupWindow, RoleChoiceGreysTheServerField) {
    QLineEdit* server = Text("txtServer");
    auto* label = Child<QLabel>("Label1");
    server->setText("far.example");

    QTest::mouseClick(Role(1), Qt::LeftButton);
    EXPECT_TRUE(Role(1)->isChecked());
    EXPECT_FALSE(Role(0)->isChecked());
    EXPECT_FALSE(server->isEnabled());
    EXPECT_FALSE(label->isEnabled());
    EXPECT_EQ(server->text(), "far.example");
    EXPECT_EQ(label->text(), "Server:");
    EXPECT_TRUE(settings.IsServer);

    QTest::mouseClick(Role(0), Qt::LeftButton);
    EXPECT_TRUE(Role(0)->isChecked());
    EXPECT_TRUE(server->isEnabled());
    EXPECT_TRUE(label->isEnabled());
    EXPECT_EQ(server->text(), "far.example");
    EXPECT_FALSE(settings.IsServer);
}

// Checks that with everything missing only the first complaint shows, and that filling the
// fields in one by one brings the next complaint each time.
TEST_F(SetupWindow, ComplaintsComeOneAtATimeInOrder) {
    Text("txtPort")->clear();
    PressOk();
    EXPECT_EQ(TakeSetupError(), NoServer);
    ExpectStillInSetup();

    Text("txtServer")->setText("far.example");
    PressOk();
    EXPECT_EQ(TakeSetupError(), NoPort);
    ExpectStillInSetup();

    Text("txtPort")->setText("43");
    PressOk();
    EXPECT_EQ(TakeSetupError(), NoName);
    ExpectStillInSetup();
    EXPECT_TRUE(settings.ServerHost.empty()) << "nothing is stored before all checks pass";
    EXPECT_TRUE(settings.PlayerName.empty());
}

// Checks that the server role needs no server but still needs a port and a name.
TEST_F(SetupWindow, ServerRoleNeedsNoServer) {
    QTest::mouseClick(Role(1), Qt::LeftButton);
    Text("txtPort")->clear();
    PressOk();
    EXPECT_EQ(TakeSetupError(), NoPort);
    Text("txtPort")->setText("43");
    PressOk();
    EXPECT_EQ(TakeSetupError(), NoName);
    ExpectStillInSetup();
}

// Checks that a port that is no whole number from 1 to 65535 is refused once everything else is
// filled in, and the window stays open for correction.
TEST_F(SetupWindow, RefusesAPortOutOfRange) {
    Text("txtServer")->setText("127.0.0.1");
    Text("txtName")->setText("Ann");
    for (const char* port : {"abc", "0", "70000", "65536", "-1", "   ", "0.5"}) {
        SCOPED_TRACE(port);
        Text("txtPort")->setText(port);
        PressOk();
        EXPECT_EQ(TakeSetupError(), BadPort);
        ExpectStillInSetup();
    }
}

// Checks that neither Enter nor Esc presses Ok or Cancel, wherever the focus is; Space on the
// focused Ok does press it, so the keys do reach the window.
TEST_F(SetupWindow, EnterAndEscPressNothing) {
    ASSERT_TRUE(Activate());
    // With the server field empty a press of Ok would complain, and a press of Cancel would
    // close the window.
    for (const char* name : {"cmdOk", "cmdCancel", "txtName", "Option1(0)"}) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            SCOPED_TRACE(std::string(name) + " key " + std::to_string(key));
            QWidget* control = Child<QWidget>(name);
            control->setFocus();
            ASSERT_EQ(QApplication::focusWidget(), control);
            QTest::keyClick(control, key);
            QTest::qWait(0);
            EXPECT_TRUE(OpenBoxes(window).empty());
            ExpectStillInSetup();
        }
    }
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible());

    Child<QPushButton>("cmdOk")->setFocus();
    QTest::keyClick(Child<QPushButton>("cmdOk"), Qt::Key_Space);
    EXPECT_EQ(TakeSetupError(), NoServer);
}

struct StartCase {
    const char* server;  // typed before the server role is chosen, so it is greyed but kept
    std::string port;
    const char* name;
    std::string expectedHost;
    int expectedPort;
};

// Checks that Ok with everything in order stores what was typed, the port read and rounded with
// halves to even, hides the setup window and opens the listening game window.
TEST(SetupWindowStart, OkStoresTheSettingsAndOpensTheGame) {
    const int port = FreeEvenPort();
    ASSERT_GE(port, 1024);
    const std::string whole = std::to_string(port);
    const std::string below = std::to_string(port - 1) + ".5";
    const StartCase cases[] = {
        {"", " " + whole + " ", "Ann", "", port},
        {"far.example", below, "Bob", "far.example", port},
        {"", whole + ".5", "  ", "", port},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE("port text \"" + c.port + "\"");
        GameSettings settings;
        Program program(settings, NoLanSearch);
        frmSetup& window = program.Setup();
        window.show();
        window.findChild<QLineEdit*>("txtServer")->setText(c.server);
        QTest::mouseClick(window.findChild<QRadioButton*>("Option1(1)"), Qt::LeftButton);
        window.findChild<QLineEdit*>("txtPort")->setText(QString::fromStdString(c.port));
        window.findChild<QLineEdit*>("txtName")->setText(c.name);
        window.findChild<QPushButton*>("cmdOk")->click();

        EXPECT_TRUE(settings.IsServer);
        EXPECT_EQ(settings.ServerHost, c.expectedHost);
        EXPECT_EQ(settings.ServerPort, c.expectedPort);
        EXPECT_EQ(settings.PlayerName, c.name);
        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(window.findChildren<QMessageBox*>().empty());

        QPointer<frmGame> game = VisibleGameWindow();
        ASSERT_FALSE(game.isNull());
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return game->windowTitle() == "Listening for client"; }, WaitMs));
        ASSERT_NE(program.findChild<GameParts*>(), nullptr);
        QTcpSocket visitor;
        visitor.connectToHost("127.0.0.1", static_cast<quint16>(port));
        EXPECT_TRUE(visitor.waitForConnected(WaitMs)) << "the game listens on the typed port";

        // With no client yet, closing the game window ends the game at once and frees the port.
        QSignalSpy ended(&program, &Program::gameEnded);
        game->close();
        EXPECT_EQ(ended.count(), 1);
        EXPECT_FALSE(game->isVisible());
        QTcpServer again;
        EXPECT_TRUE(again.listen(QHostAddress::Any, static_cast<quint16>(port)));
    }
}

// Checks that Ok in the client role stores the server to connect to, without the spaces typed
// around it, and the rounded port.
TEST_F(SetupWindow, OkInTheClientRoleStoresTheServer) {
    Text("txtServer")->setText("  127.0.0.1 ");
    Text("txtPort")->setText("43.5");
    Text("txtName")->setText("Cy");
    PressOk();
    EXPECT_FALSE(settings.IsServer);
    EXPECT_EQ(settings.ServerHost, "127.0.0.1");
    EXPECT_EQ(settings.ServerPort, 44);
    EXPECT_EQ(settings.PlayerName, "Cy");
    EXPECT_FALSE(window.isVisible());
    ASSERT_NE(VisibleGameWindow(), nullptr);
    EXPECT_TRUE(VisibleGameWindow()->isVisible());
}

// Checks that a name holding the messages' separator is refused at Ok, after the other checks,
// in the same kind of box, and that the window stays for correction.
TEST_F(SetupWindow, RefusesANameWithTheSeparator) {
    Text("txtServer")->setText("127.0.0.1");
    Text("txtName")->setText("Ann_#_Bob");
    Text("txtPort")->setText("");
    PressOk();
    EXPECT_EQ(TakeSetupError(), NoPort);
    Text("txtPort")->setText("4321");
    PressOk();
    EXPECT_EQ(TakeSetupError(), "The name cannot contain _#_.");
    ExpectStillInSetup();
}

// Checks that the name box takes no more than 32 characters, however many are typed.
TEST_F(SetupWindow, NameBoxTakesAtMost32Characters) {
    QTest::keyClicks(Text("txtName"), QString(40, 'x'));
    EXPECT_EQ(Text("txtName")->text(), QString(32, 'x'));
    Text("txtName")->setText(QString(33, QChar(0x00E5)));
    EXPECT_EQ(Text("txtName")->text().size(), 32);
}

// Checks that a port held by another program is told in a box naming it, and that closing the
// box brings back the setup window with what was typed, ready for another try.
TEST_F(SetupWindow, PortInUseBringsTheSetupBack) {
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    const QString port = QString::number(holder.serverPort());
    Text("txtServer")->setText("far.example");
    QTest::mouseClick(Role(1), Qt::LeftButton);
    Text("txtPort")->setText(" " + port + " ");
    Text("txtName")->setText("Ann");
    PressOk();

    QPointer<frmGame> game = VisibleGameWindow();
    ASSERT_FALSE(game.isNull());
    EXPECT_FALSE(window.isVisible());
    QMessageBox* box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::vector<QMessageBox*> boxes = OpenBoxes(*game);
            box = boxes.empty() ? nullptr : boxes.front();
            return box != nullptr;
        },
        WaitMs));
    EXPECT_EQ(OpenBoxes(*game).size(), 1u);
    EXPECT_EQ(box->windowTitle(), "Bixo Network Connection");
    EXPECT_TRUE(box->text().contains(port)) << box->text().toStdString();
    EXPECT_FALSE(window.isVisible()) << "the setup window waits until the box is closed";

    box->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return game.isNull() || !game->isVisible(); }, WaitMs));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(VisibleGameWindow(), nullptr);
    EXPECT_EQ(Text("txtServer")->text(), "far.example");
    EXPECT_EQ(Text("txtPort")->text(), " " + port + " ");
    EXPECT_EQ(Text("txtName")->text(), "Ann");
    EXPECT_TRUE(Role(1)->isChecked());
    EXPECT_FALSE(Text("txtServer")->isEnabled());

    // Once the port is free, Ok starts a game on it.
    holder.close();
    PressOk();
    ASSERT_NE(VisibleGameWindow(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return VisibleGameWindow()->windowTitle() == "Listening for client"; }, WaitMs));
    EXPECT_TRUE(OpenBoxes(*VisibleGameWindow()).empty());
}

}  // namespace

namespace {

// Checks the relay's box: missing with no relay named, the window as it was; with one named, a
// third box in the server role only, off, in its drawn place below the other two and after them
// in the tab order, and its tick carried to the game's choices in the server role alone.
TEST(SetupWindowRelay, RelaysBoxOnlyWhenNamedInItsPlaceAndChosen) {
    GameSettings settings;
    frmSetup plain(settings, NoLanSearch);
    plain.show();
    EXPECT_EQ(plain.findChild<QCheckBox*>("chkRelay"), nullptr);
    QTest::mouseClick(plain.findChild<QRadioButton*>("Option1(1)"), Qt::LeftButton);
    EXPECT_EQ(plain.size(), QSize(252, 270));

    GameSettings relaySettings;
    frmSetup window(relaySettings, NoLanSearch, true);
    window.show();
    auto* box = window.findChild<QCheckBox*>("chkRelay");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isVisible());
    QTest::mouseClick(window.findChild<QRadioButton*>("Option1(1)"), Qt::LeftButton);
    EXPECT_EQ(window.size(), QSize(252, 270));
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(box->accessibleName(), "Let players on the internet join through the relay");
    EXPECT_EQ(box->parentWidget()->geometry(), QRect(4, 218, 244, 30));
    QWidget* next = window.findChild<QCheckBox*>("chkOpenPort")->nextInFocusChain();
    while (!(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
    EXPECT_EQ(next, box) << "Tab goes from the router's box to the relay's";

    window.findChild<QLineEdit*>("txtName")->setText("Ann");
    std::vector<ReachChoices> asked;
    QObject::connect(&window, &frmSetup::gameAsked,
                     [&](GameSettings&, ReachChoices reach) { asked.push_back(reach); });
    box->click();
    window.findChild<QPushButton*>("cmdOk")->click();
    window.show();
    QTest::mouseClick(window.findChild<QRadioButton*>("Option1(0)"), Qt::LeftButton);
    window.findChild<QLineEdit*>("txtServer")->setText("far.example");
    window.findChild<QPushButton*>("cmdOk")->click();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(asked[0].joinThroughRelay);
    EXPECT_FALSE(asked[0].openRouterPort);
    EXPECT_FALSE(asked[1].joinThroughRelay) << "the client role allocates nothing";
}

}  // namespace
