// SPDX-License-Identifier: MIT
// The games on this network as the joining player's setup window lists them: a host's beacon
// found and chosen, games that go quiet, the line when nothing is heard, strangers' datagrams,
// the list's bound and a flood; and the waiting host's announcing. They join multicast groups, so
// they run only inside a network namespace of their own (in_lan_netns.sh) and skip themselves
// anywhere else.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkInterface>
#include <QRadioButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest/QTest>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "core/game_settings.h"
#include "protocol/lan_beacon.h"
#include "reach/lan/lan_beacon_sender.h"
#include "reach/lan/lan_games_listener.h"
#include "tests/integration/lan_test_peers.h"
#include "tests/integration/linked_game.h"
#include "ui/frm_setup.h"

namespace {

constexpr int WaitMs = 5'000;
// A goodbye is heard at once: far sooner than the game's three seconds of silence.
constexpr int GoodbyeHeardMs = 500;
// Short, so that the tests need not sit out the game's three seconds.
constexpr int ForgetAfterMs = 400;
constexpr char NothingHeard[] =
    "No games found here. A firewall on this machine may block UDP port 43210.";

// One setup window on the desktop in the client role, listening for games.
class LanSetupWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!InLanTestNamespace()) {
            GTEST_SKIP() << "runs only in the network namespace that in_lan_netns.sh makes";
        }
        program = std::make_unique<Program>(
            settings, LanSearch{.on = true, .forgetAfterMs = forgetAfterMs});
        window = &program->Setup();
        window->show();
        games = window->findChild<QListWidget*>("lstLanGames");
        noGames = window->findChild<QLabel*>("lblNoLanGames");
        ASSERT_NE(games, nullptr);
        ASSERT_NE(noGames, nullptr);
    }

    QLineEdit* Text(const char* name) { return window->findChild<QLineEdit*>(name); }

    std::vector<std::string> Entries() const {
        std::vector<std::string> entries;
        for (int row = 0; row < games->count(); ++row) {
            entries.push_back(games->item(row)->text().toStdString());
        }
        return entries;
    }

    bool WaitForEntries(int count, int waitMs = WaitMs) {
        return QTest::qWaitFor([&] { return games->count() == count; }, waitMs);
    }

    void ClickEntry(int row) {
        const QRect place = games->visualItemRect(games->item(row));
        QTest::mouseClick(games->viewport(), Qt::LeftButton, {}, place.center());
    }

    int forgetAfterMs = ForgetAfterMs;
    GameSettings settings;
    // The program's parts, whose ear for the games the window lists what it heard.
    std::unique_ptr<Program> program;
    frmSetup* window = nullptr;
    QListWidget* games = nullptr;
    QLabel* noGames = nullptr;
};

// The setup window with the game's own time for a quiet game, longer than between two beacons.
class LanSetupWindowAtGamePace : public LanSetupWindow {
  protected:
    LanSetupWindowAtGamePace() { forgetAfterMs = LanGamesListener::ForgetAfterMs; }
};

// Checks that a host's beacon lists it under the IPv4 address of each interface that it is heard
// on, its link-local IPv6 one in the same row, with its port, marked as one game with the line
// below the list saying so, that a click on one fills the server and port boxes, that what the
// player types afterwards stays while the list is refreshed, that the keys choose as well, and
// that the host leaves the list once it stops.
TEST_F(LanSetupWindowAtGamePace, FindsTheHostAndChoosingItFillsTheBoxes) {
    EXPECT_EQ(window->findChild<QLabel*>("lblLanGames")->text(), "Games on this network:");
    LanBeaconSender host;
    QElapsedTimer since;
    since.start();
    host.Start(4321, "Ann\x07");
    ASSERT_TRUE(QTest::qWaitFor([&] { return games->count() > 0; }, WaitMs));
    std::cout << "[ figure ] the host was listed after " << since.elapsed() << " ms\n";
    // The host is heard from each end of the pair, over IPv4 and IPv6 from each: it is listed
    // once for each end, under that end's IPv4 address, every row marked with which it is.
    const auto rowOf = [&](const char* address) {
        const auto entries = Entries();
        const auto row = std::find_if(entries.begin(), entries.end(), [&](const std::string& e) {
            return e.ends_with(std::string(") Ann \u2014 ") + address + " port 4321");
        });
        return row == entries.end() ? -1 : static_cast<int>(row - entries.begin());
    };
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return rowOf("10.77.0.1") >= 0 && rowOf("10.77.0.2") >= 0; }, WaitMs))
        << Entries().front();
    // The host's other addresses come in on their own paths and nothing marks the last of them;
    // the marks are checked on the rows listed by then, which a round's wait makes all of them.
    QTest::qWait(LanBeaconSender::IntervalMs + 200);
    const int hostsRows = games->count();
    EXPECT_EQ(hostsRows, 2) << "an end's IPv6 address was listed apart from its IPv4 one";
    for (int row = 0; row < hostsRows; ++row) {
        EXPECT_TRUE(games->item(row)->toolTip().startsWith(
            QString("(%1 of %2) Ann \u2014 ").arg(row + 1).arg(hostsRows)))
            << games->item(row)->toolTip().toStdString();
    }

    const QLabel* alike = window->findChild<QLabel*>("lblLanGamesAlike");
    ASSERT_NE(alike, nullptr);
    EXPECT_TRUE(alike->isVisible());
    EXPECT_EQ(alike->text(), "Marked rows are one game: ask its host which address is its own.");

    ClickEntry(rowOf("10.77.0.1"));
    EXPECT_EQ(Text("txtServer")->text(), "10.77.0.1");
    EXPECT_EQ(Text("txtPort")->text(), "4321");

    // A game heard anew rebuilds the list: the typed server stays through that.
    Text("txtServer")->setText("typed.example");
    DatagramSender other;
    other.Send(Beacon(0xb0b, 5000, "Bob"));
    ASSERT_TRUE(WaitForEntries(hostsRows + 1));
    EXPECT_EQ(Text("txtServer")->text(), "typed.example");
    EXPECT_EQ(Entries().back(), "Bob \u2014 127.0.0.1 port 5000")
        << "a game heard once is unmarked";
    games->setFocus();
    QTest::keyClick(games, Qt::Key_End);
    EXPECT_EQ(Text("txtServer")->text(), "127.0.0.1");
    EXPECT_EQ(Text("txtPort")->text(), "5000");

    host.Stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Entries().size() == 1; }, GoodbyeHeardMs))
        << "the host that said goodbye stayed under some of its addresses";
    EXPECT_FALSE(alike->isVisible()) << "the line about marked rows stayed with none marked";
    EXPECT_TRUE(QTest::qWaitFor([&] { return Entries() == std::vector<std::string>{}; }, WaitMs))
        << "both went quiet";
}

// Checks that what the player typed stays when focus only passes through the list or a click
// lands beside its entries, and that a choice (a key that moves the selection, a click on an
// entry, Enter) fills the boxes with that entry.
TEST_F(LanSetupWindow, OnlyAChoiceFillsTheBoxes) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    DatagramSender hosts;
    hosts.Send(Beacon(1, 4321, "Ann"));
    hosts.Send(Beacon(2, 5000, "Bob"));
    ASSERT_TRUE(WaitForEntries(2));
    const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    };
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* portAfter;  // the port box afterwards: the typed one, or the chosen entry's
    };
    const std::vector<Case> cases{
        {"Tab into the list",
         [&] {
             window->findChild<QWidget*>("cmdCancel")->setFocus();
             press(Qt::Key_Tab);
         },
         "6000"},
        {"Shift+Tab into the list",
         [&] {
             window->findChild<QWidget*>("Option1(0)")->setFocus();
             press(Qt::Key_Tab, Qt::ShiftModifier);
         },
         "6000"},
        {"a click beside the entries",
         [&] {
             QTest::mouseClick(games->viewport(), Qt::LeftButton, {},
                               QPoint(4, games->viewport()->height() - 2));
         },
         "6000"},
        {"Down",
         [&] {
             games->setCurrentRow(0, QItemSelectionModel::NoUpdate);
             games->setFocus();
             press(Qt::Key_Down);
         },
         "5000"},
        {"Up",
         [&] {
             games->setCurrentRow(1, QItemSelectionModel::NoUpdate);
             games->setFocus();
             press(Qt::Key_Up);
         },
         "4321"},
        {"a click on an entry", [&] { ClickEntry(1); }, "5000"},
        {"Enter",
         [&] {
             games->setCurrentRow(0, QItemSelectionModel::NoUpdate);
             games->setFocus();
             press(Qt::Key_Return);
         },
         "4321"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        games->clearSelection();
        games->setCurrentRow(-1, QItemSelectionModel::NoUpdate);
        Text("txtServer")->setText("friend-pc");
        Text("txtPort")->setText("6000");
        c.act();
        EXPECT_EQ(QApplication::focusWidget(), games);
        EXPECT_EQ(Text("txtPort")->text().toStdString(), c.portAfter);
        EXPECT_EQ(Text("txtServer")->text().toStdString(),
                  std::string(c.portAfter) == "6000" ? "friend-pc" : "127.0.0.1");
    }
}

// Checks that in the client role the list is the last stop of the focus round, after Cancel,
// and that the server role hides it.
TEST_F(LanSetupWindow, ListComesAfterCancelInTheFocusOrder) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    window->findChild<QWidget*>("cmdCancel")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), games);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "Option1(0)");
    QTest::mouseClick(window->findChild<QRadioButton*>("Option1(1)"), Qt::LeftButton);
    EXPECT_FALSE(games->isVisible());
    EXPECT_FALSE(noGames->isVisible());
}

// Checks that a game heard once leaves the list when it stays quiet for the time given, and that
// the line below the list then says that the games heard have ended, blaming no firewall.
TEST_F(LanSetupWindow, QuietGameLeavesTheList) {
    DatagramSender host;
    host.Send(Beacon(1, 4321, "Ann"));
    ASSERT_TRUE(WaitForEntries(1));
    QElapsedTimer since;
    since.start();
    ASSERT_TRUE(WaitForEntries(0));
    std::cout << "[ figure ] a game unheard for " << ForgetAfterMs << " ms left the list after "
              << since.elapsed() << " ms\n";
    ASSERT_TRUE(QTest::qWaitFor([&] { return noGames->isVisible(); }, WaitMs));
    EXPECT_EQ(noGames->text(), "The games heard here have ended.");
    EXPECT_EQ(games->accessibleDescription(), noGames->text());
}

// Checks that with nothing heard the window says so after a while, and that the line goes when
// a game is heard.
TEST_F(LanSetupWindow, NothingHeardIsTold) {
    EXPECT_FALSE(noGames->isVisible());
    QElapsedTimer since;
    since.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return noGames->isVisible(); }, WaitMs));
    std::cout << "[ figure ] the nothing-heard line came after " << since.elapsed() << " ms\n";
    EXPECT_EQ(noGames->text(), NothingHeard);
    EXPECT_EQ(games->accessibleDescription(), NothingHeard);
    DatagramSender host;
    host.Send(Beacon(1, 4321, "Ann"));
    ASSERT_TRUE(WaitForEntries(1));
    EXPECT_FALSE(noGames->isVisible());
}

// Checks that datagrams that are no beacon of this version list nothing, and that names are
// made readable; one sender's datagrams arrive in order, so the last one marks the end.
TEST_F(LanSetupWindow, StrangersDatagramsAreIgnored) {
    const std::string bad[] = {
        Beacon(1, 4321, std::string(513 - Beacon(1, 4321, "").size(), 'x')),
        Beacon(2, 4321, std::string(2000, 'y')),
        "BIXO-LAN 2 A 0000000000000003 4321 Ann",
        Beacon(4, 0, "Ann"),
        Beacon(5, 65536, "Ann"),
        "BIXO-LAN 1 A 00000000000000zz 4321 Ann",
        Beacon(7, 4321, ""),
        "NOT-BIXO 1 A 0000000000000008 4321 Ann",
        std::string("\0\xff\xfe", 3),
    };
    DatagramSender stranger;
    for (const std::string& datagram : bad) stranger.Send(datagram);
    stranger.Send(Beacon(9, 4321, "Cy\r\n\x1b[1m\u202e"));
    const std::string cy = "Cy[1m \u2014 127.0.0.1 port 4321";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::vector<std::string> entries = Entries();
            return std::find(entries.begin(), entries.end(), cy) != entries.end();
        },
        WaitMs))
        << Entries().size();
    EXPECT_EQ(Entries(), std::vector<std::string>{cy});
}

// Checks that one sender is listed with no more than four games, those it announced first.
TEST_F(LanSetupWindow, ListsAtMostFourGamesOfOneSender) {
    DatagramSender crowd;
    for (int k = 0; k < 40; ++k) crowd.Send(Beacon(100 + k, 4321, "G" + std::to_string(k)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return games->count() >= 4; }, WaitMs));
    EXPECT_EQ(Entries().front(), "G0 \u2014 127.0.0.1 port 4321");
    // The first game's goodbye comes after all forty, so once it has gone every one was taken.
    crowd.Send(BuildLanBeacon(
        {.instance = 100, .port = 0, .name = {}, .kind = LanBeaconKind::Goodbye}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Entries().empty() || Entries().front() != "G0 \u2014 127.0.0.1 port 4321"; },
        WaitMs));
    const std::vector<std::string> entries = Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries.front(), "G1 \u2014 127.0.0.1 port 4321");
    EXPECT_EQ(entries.back(), "G3 \u2014 127.0.0.1 port 4321");
}

// Checks that a beacon heard over IPv6 alone lists the host's link-local address with its
// interface, and that the address chosen from the list takes a connection.
TEST_F(LanSetupWindow, LinkLocalHostIsListedWithItsInterface) {
    QUdpSocket host;
    if (!host.bind(QHostAddress(QHostAddress::AnyIPv6), 0)) GTEST_SKIP() << "no IPv6 here";
    QTcpServer game;
    ASSERT_TRUE(game.listen(QHostAddress::AnyIPv6, 0));
    host.setMulticastInterface(QNetworkInterface::interfaceFromName("bixolan0"));
    const QByteArray beacon = QByteArray::fromStdString(Beacon(6, game.serverPort(), "Ann"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            host.writeDatagram(beacon, QHostAddress(LanBeaconGroupIpv6), LanBeaconPort);
            return games->count() == 1;
        },
        WaitMs));
    ClickEntry(0);
    const QString address = Text("txtServer")->text();
    EXPECT_TRUE(address.startsWith("fe80::")) << address.toStdString();
    EXPECT_TRUE(address.contains('%')) << address.toStdString();
    QTcpSocket visitor;
    visitor.connectToHost(QHostAddress(address), game.serverPort());
    EXPECT_TRUE(visitor.waitForConnected(WaitMs)) << visitor.errorString().toStdString();
}

// Checks that a flood of datagrams from another program keeps the window answering and the list
// bounded; the event loop's longest turn during the flood is printed, not judged.
TEST_F(LanSetupWindow, FloodKeepsTheWindowAnswering) {
    constexpr int FloodDatagrams = 50'000;
    std::atomic<bool> flooding = true;
    std::thread flood([&] {
        const int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(LanBeaconPort);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int k = 0; k < FloodDatagrams; ++k) {
            // Every tenth is a well-formed beacon of a game of its own.
            const std::string datagram =
                k % 10 == 0 ? Beacon(1000 + k, 4321, "F" + std::to_string(k)) : "BIXO-LAN 1 A junk";
            ::sendto(socket, datagram.data(), datagram.size(), 0,
                     reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
        ::close(socket);
        flooding = false;
    });

    QElapsedTimer turn;
    turn.start();
    qint64 longestTurnUs = 0;
    int turns = 0;
    QTimer everyTurn;
    everyTurn.setInterval(0);
    QObject::connect(&everyTurn, &QTimer::timeout, [&] {
        longestTurnUs = std::max(longestTurnUs, turn.nsecsElapsed() / 1000);
        turn.restart();
        ++turns;
    });
    everyTurn.start();
    int answered = 0;
    int asked = 0;
    while (flooding || asked < 3) {
        bool done = false;
        QMetaObject::invokeMethod(
            window, [&] { done = true; }, Qt::QueuedConnection);
        ++asked;
        if (QTest::qWaitFor([&] { return done; }, 1'000)) ++answered;
        EXPECT_LE(games->count(), 32);
        QTest::qWait(10);
    }
    flood.join();
    everyTurn.stop();
    std::cout << "[ figure ] flood of " << FloodDatagrams << " datagrams: longest turn of the "
              << "setup window's event loop " << longestTurnUs / 1000.0 << " ms over " << turns
              << " turns; " << games->count() << " games listed\n";
    EXPECT_EQ(answered, asked);
    EXPECT_LE(games->count(), 32);
    EXPECT_TRUE(window->isVisible());
}

// Checks that a second listener on the same machine, as a second copy of the game would be,
// hears the same beacon as the setup window, from each of the host's addresses.
TEST_F(LanSetupWindow, TwoCopiesOnOneMachineBothHear) {
    LanGamesListener secondCopy;
    ASSERT_TRUE(secondCopy.Start());
    LanBeaconSender host;
    host.Start(4321, "Ann");
    const auto hears = [](const std::vector<LanGame>& games, const char* address) {
        return std::any_of(games.begin(), games.end(), [&](const LanGame& game) {
            return game.address == QHostAddress(address) && game.name == "Ann";
        });
    };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return hears(secondCopy.Games(), "10.77.0.1") && hears(secondCopy.Games(), "10.77.0.2");
        },
        WaitMs));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return static_cast<std::size_t>(games->count()) == secondCopy.Games().size(); },
        WaitMs));
}

// Checks that a waiting host whose player allowed it announces its name and port from the
// moment it listens, and says goodbye once its client has arrived, so that it leaves the list at
// once rather than after the forget time; and that one whose player did not is never heard.
TEST(LanHost, AnnouncesOnlyWhileWaitingAndOnlyWhenAllowed) {
    if (!InLanTestNamespace()) {
        GTEST_SKIP() << "runs only in the network namespace that in_lan_netns.sh makes";
    }
    LanGamesListener ear;
    ASSERT_TRUE(ear.Start());
    std::unique_ptr<LinkedGame> quiet = StartListeningServer("Bea");
    ASSERT_NE(quiet, nullptr);
    std::unique_ptr<LinkedGame> server =
        StartListeningServer("Ann\n", {}, ReachChoices{.announceOnNetwork = true});
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ear.Games().empty(); }, WaitMs));
    // Nothing the quiet host does can be heard if it sends nothing, so the proof is a beacon's
    // round and a margin with none of its heard: had it announced, its first round would have gone
    // out before the other host's, and a second one within the round.
    QTest::qWait(LanBeaconSender::IntervalMs + 500);
    // One entry for each of the host's addresses, all of one instance.
    ASSERT_FALSE(ear.Games().empty());
    for (const LanGame& game : ear.Games()) {
        EXPECT_EQ(game.name, "Ann");
        EXPECT_EQ(game.port, server->Port());
        EXPECT_EQ(game.instance, ear.Games().front().instance);
    }

    LinkedGame client(false, "Bob", "127.0.0.1", server->Port());
    client.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->HasPlayed(); }, WaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ear.Games().empty(); }, GoodbyeHeardMs))
        << "the host's entry stayed once its client had come";
}

}  // namespace
