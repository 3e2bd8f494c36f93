// SPDX-License-Identifier: MIT
// The rows of the joining player's games list as the setup window draws them from the games
// handed in: the name first and whole, the port whole, the address without the interface that
// this machine adds to a link-local one (a row too wide for one line takes two), and the line
// below the list once every game has left.
// Nothing here listens or sends: the games are handed to the window as the program hands them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QScrollBar>
#include <QtTest/QTest>
#include <string>
#include <vector>

#include "core/game_settings.h"
#include "ui/frm_setup.h"

namespace {

constexpr char Ended[] = "The games heard here have ended.";
// A name as long as the name box takes, in letters of an everyday width.
constexpr char LongName[] = "Grandmother's laptop in the hall";
// A name that no row holds whole: 32 of the widest letter.
const QString WidestName(32, 'W');

// The setup window in the client role, asking for games; nothing answers that wish here.
class LanRows : public ::testing::Test {
  protected:
    LanRows() {
        window.show();
        games = window.findChild<QListWidget*>("lstLanGames");
        note = window.findChild<QLabel*>("lblNoLanGames");
    }

    GameSettings settings;
    frmSetup window{settings, LanSearch{.on = true}};
    QListWidget* games = nullptr;
    QLabel* note = nullptr;
};

LanGame Game(std::uint64_t entry, const QString& name, const char* address,
             std::uint16_t port = 4321) {
    return {.entry = entry, .instance = entry, .name = name, .address = QHostAddress(address),
            .port = port};
}

struct RowCase {
    const char* what;
    LanGame game;
    // Whether the name shows whole; the only one that may not is wider than the row.
    bool nameWhole;
};

// The address as the row shows it: the interface that this machine adds left out.
QString Unscoped(QHostAddress address) {
    address.setScopeId(QString());
    return address.toString();
}

// Checks each row against the list's width: the name first (whole unless it alone is wider than
// the row), the address's first and last digits and the port whole at the end, no interface
// name, every line within the width; and that a choice fills in the address with its interface,
// which a connection needs.
TEST_F(LanRows, NameFirstAndWholePortWholeScopeLeftOut) {
    ASSERT_NE(games, nullptr);
    const RowCase cases[] = {
        {"a short name, a link-local IPv6 address",
         Game(1, "Ann", "fe80::474:1cff:fe58:7cd0%lo"), true},
        {"a 32-character name, a global IPv6 address",
         Game(2, LongName, "2001:db8:1234:5678:9abc:def0:1234:5678"), true},
        {"a 32-character name, IPv4", Game(3, LongName, "192.168.178.20", 65535), true},
        {"a short name, IPv4", Game(4, "Bea", "10.9.0.1"), true},
        {"the widest 32-character name, a link-local address",
         Game(5, WidestName, "fe80::474:1cff:fe58:7cd0%lo"), false},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.what);
        window.ShowLanGames({c.game});
        ASSERT_EQ(games->count(), 1);
        const QString row = games->item(0)->text();
        SCOPED_TRACE(row.toStdString());
        const QFontMetrics metrics = games->fontMetrics();
        for (const QString& line : row.split('\n')) {
            EXPECT_LE(metrics.horizontalAdvance(line), games->viewport()->width());
        }
        EXPECT_FALSE(games->horizontalScrollBar()->isVisible());
        EXPECT_FALSE(row.contains('%')) << "the interface is shown";
        const QString address = Unscoped(c.game.address);
        EXPECT_TRUE(row.endsWith(address.right(2) + QString(" port %1").arg(c.game.port)));
        const qsizetype nameEnds = row.indexOf(QRegularExpression(" \u2014 |\n"));
        ASSERT_GT(nameEnds, 0);
        const QString name = row.left(nameEnds);
        if (c.nameWhole) {
            EXPECT_EQ(name, c.game.name);
        } else {
            // Shortened at its end, it still fills the row.
            EXPECT_TRUE(name.startsWith("WWWW") && name.endsWith(QChar(0x2026)));
            EXPECT_GE(metrics.horizontalAdvance(name), games->viewport()->width() * 3 / 4);
        }
        EXPECT_TRUE(row.mid(nameEnds).contains(address.left(4)));
        EXPECT_EQ(games->item(0)->toolTip(),
                  QString("%1 \u2014 %2 port %3").arg(c.game.name, address).arg(c.game.port));
        EXPECT_EQ(games->item(0)->data(Qt::AccessibleTextRole).toString(),
                  games->item(0)->toolTip());
        games->setCurrentRow(0);
        EXPECT_EQ(window.findChild<QLineEdit*>("txtServer")->text(), c.game.address.toString());
    }
}

// Checks that once games were listed and every one has gone, the line below the list says that
// they ended, at once, and is what a screen reader reads as the list's description; a game heard
// again takes the line away.
TEST_F(LanRows, GamesThatLeftAreToldAsEnded) {
    ASSERT_NE(note, nullptr);
    window.ShowLanGames({Game(1, "Ann", "10.9.0.1"), Game(2, "Bea", "10.9.0.2")});
    EXPECT_FALSE(note->isVisible());
    EXPECT_EQ(games->accessibleDescription(), "");
    window.ShowLanGames({Game(2, "Bea", "10.9.0.2")});
    EXPECT_FALSE(note->isVisible());
    window.ShowLanGames({});
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), Ended);
    EXPECT_EQ(games->accessibleDescription(), Ended);
    window.ShowLanGames({Game(3, "Cy", "10.9.0.3")});
    EXPECT_FALSE(note->isVisible());
    EXPECT_EQ(games->accessibleDescription(), "");
}

}  // namespace
