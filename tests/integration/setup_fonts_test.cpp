// SPDX-License-Identifier: MIT
// The setup window in the fonts players have: in the font its places were drawn for every control
// keeps its place; in larger ones nothing overlaps, nothing runs past the window and every text
// shows whole, in each state the window can be in. The joining player's list needs the games on
// this network, so this runs inside the namespace that in_lan_netns.sh makes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest/QTest>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "core/game_settings.h"
#include "tests/integration/lan_test_peers.h"
#include "ui/frm_setup.h"

namespace {

constexpr int WaitMs = 5'000;
// Long enough that no game heard leaves the list while the fonts are tried.
constexpr int ForgetAfterMs = 60'000;

struct FontCase {
    const char* what;
    const char* family;  // none: the application's own
    double points;
    int pixels;
};

const FontCase Fonts[] = {
    {"the default", nullptr, 0, 0},
    {"DejaVu Sans 10 pt", "DejaVu Sans", 10, 0},
    {"DejaVu Sans 13 pt", "DejaVu Sans", 13, 0},
    // 11 points at 144 dots an inch: the platform here counts 96, so the same 22 pixels.
    {"DejaVu Sans 11 pt at 144 dpi", "DejaVu Sans", 0, 22},
    {"DejaVu Sans 26 px", "DejaVu Sans", 0, 26},
};

// The places the window has in the font it was drawn for; a label may be wider, as wide as its
// text and a pixel.
const std::map<std::string, QRect> DrawnPlaces{
    {"frmSetup", QRect(0, 0, 252, 270)},      {"cmdCancel", QRect(4, 112, 117, 25)},
    {"cmdOk", QRect(132, 112, 117, 25)},      {"Frame1", QRect(72, 8, 177, 97)},
    {"txtName", QRect(52, 68, 117, 19)},      {"txtPort", QRect(52, 40, 117, 19)},
    {"txtServer", QRect(52, 16, 117, 17)},    {"Label3", QRect(8, 68, 37, 17)},
    {"Label2", QRect(8, 40, 29, 17)},         {"Label1", QRect(8, 16, 45, 17)},
    {"Option1(1)", QRect(4, 40, 69, 17)},     {"Option1(0)", QRect(4, 12, 65, 17)},
    {"chkAnnounce row", QRect(4, 146, 244, 30)}, {"chkOpenPort row", QRect(4, 182, 244, 30)},
    {"lblLanGames", QRect(4, 146, 244, 17)},  {"lstLanGames", QRect(4, 164, 244, 66)},
    {"lblNoLanGames", QRect(4, 234, 244, 32)},
};

// A control's name for the messages; a check box with its wrapped caption beside it goes by its
// box's name.
std::string NameOf(const QWidget& control) {
    if (control.objectName().isEmpty()) {
        if (const auto* box = control.findChild<QCheckBox*>()) {
            return box->objectName().toStdString() + " row";
        }
    }
    return control.objectName().toStdString();
}

std::vector<QWidget*> VisibleChildren(const QWidget& parent) {
    std::vector<QWidget*> children;
    for (QObject* child : parent.children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && widget->isVisible()) children.push_back(widget);
    }
    return children;
}

// Whether the text a control shows has the room for it, and if not why.
std::string TextProblem(QWidget& control) {
    const QFontMetrics metrics = control.fontMetrics();
    if (auto* label = qobject_cast<QLabel*>(&control)) {
        if (label->wordWrap()) {
            const int needed = label->heightForWidth(label->contentsRect().width());
            if (needed > label->contentsRect().height()) {
                return "its wrapped text needs " + std::to_string(needed) + " of " +
                       std::to_string(label->contentsRect().height()) + " px";
            }
            return {};
        }
        const QSize needed = metrics.size(0, label->text());
        if (needed.width() > label->contentsRect().width() || metrics.height() > label->height()) {
            return "its text needs " + std::to_string(needed.width()) + " px";
        }
        return {};
    }
    if (auto* radio = qobject_cast<QRadioButton*>(&control)) {
        if (radio->sizeHint().width() > radio->width() || metrics.height() > radio->height()) {
            return "its circle and text need " + std::to_string(radio->sizeHint().width()) + " px";
        }
        return {};
    }
    if (auto* button = qobject_cast<QPushButton*>(&control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect room =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        if (metrics.horizontalAdvance(button->text()) > room.width() ||
            metrics.height() > room.height()) {
            return "its caption does not fit inside its bevel";
        }
        return {};
    }
    if (auto* frame = qobject_cast<QGroupBox*>(&control)) {
        if (metrics.horizontalAdvance(frame->title()) > frame->width()) return "its title is cut";
        return {};
    }
    if (auto* list = qobject_cast<QListWidget*>(&control)) {
        // A row too wide for one line takes two, each of which must fit, and the row's height
        // must hold them all.
        for (int row = 0; row < list->count(); ++row) {
            const QString text = list->item(row)->text();
            const QStringList lines = text.split('\n');
            for (const QString& line : lines) {
                if (metrics.horizontalAdvance(line) > list->viewport()->width()) {
                    return "its row '" + text.toStdString() + "' is cut";
                }
            }
            const int height = list->visualItemRect(list->item(row)).height();
            if (height < static_cast<int>(lines.size()) * metrics.height()) {
                return "its row '" + text.toStdString() + "' has " + std::to_string(height) +
                       " px for " + std::to_string(lines.size()) + " lines";
            }
        }
        if (list->horizontalScrollBar()->isVisible()) return "it scrolls sideways";
    }
    return {};
}

// Everything wrong with the window as it is laid out now: two siblings over each other by more
// than the pixel that the drawing's neighbours share, a control past its parent's edge, a text
// without room. The insides of a list are its own.
void CollectProblems(const QWidget& parent, std::vector<std::string>& problems) {
    const std::vector<QWidget*> children = VisibleChildren(parent);
    for (std::size_t i = 0; i < children.size(); ++i) {
        QWidget& child = *children[i];
        if (!parent.rect().contains(child.geometry())) {
            problems.push_back(NameOf(child) + " runs past " + NameOf(parent));
        }
        for (std::size_t j = i + 1; j < children.size(); ++j) {
            const QRect overlap = child.geometry().intersected(children[j]->geometry());
            if (overlap.width() > 1 && overlap.height() > 1) {
                problems.push_back(NameOf(child) + " and " + NameOf(*children[j]) + " overlap");
            }
        }
        if (const std::string problem = TextProblem(child); !problem.empty()) {
            problems.push_back(NameOf(child) + ": " + problem);
        }
        if (!qobject_cast<QAbstractScrollArea*>(&child)) CollectProblems(child, problems);
    }
}

// Every place that differs from the drawing, a label's growth to its text aside.
void CollectMoves(const QWidget& parent, std::vector<std::string>& moves) {
    for (QWidget* child : VisibleChildren(parent)) {
        const auto drawn = DrawnPlaces.find(NameOf(*child));
        if (drawn != DrawnPlaces.end()) {
            QRect place = child->geometry();
            const auto* label = qobject_cast<QLabel*>(child);
            if (label && !label->wordWrap() && place.width() > drawn->second.width() &&
                place.width() <= label->sizeHint().width() + 1) {
                place.setWidth(drawn->second.width());
            }
            if (place != drawn->second) moves.push_back(NameOf(*child) + " moved");
        }
        if (!qobject_cast<QAbstractScrollArea*>(child)) CollectMoves(*child, moves);
    }
}

QFont FontFor(const FontCase& font, const QFont& usual) {
    QFont chosen = usual;
    if (font.family) chosen.setFamily(font.family);
    if (font.points > 0) chosen.setPointSizeF(font.points);
    if (font.pixels > 0) chosen.setPixelSize(font.pixels);
    return chosen;
}

struct StateCase {
    const char* what;
    // Brings a window just shown in the client role to the state.
    std::function<bool(frmSetup&)> reach;
};

bool WaitForGames(frmSetup& window, int count) {
    auto* list = window.findChild<QListWidget*>("lstLanGames");
    return QTest::qWaitFor([&] { return list->count() == count; }, WaitMs);
}

// Checks the window in each font of the table and each of its states: the drawing kept in the
// font it was drawn for, and in every font no overlap, nothing past an edge, every text whole. The
// font changes while the window is open, as a desktop's does.
TEST(SetupFonts, EveryControlShowsWholeInEveryFont) {
    if (!InLanTestNamespace()) {
        GTEST_SKIP() << "runs only in the network namespace that in_lan_netns.sh makes";
    }
    DatagramSender hosts;
    const StateCase states[] = {
        {"Client", [](frmSetup&) { return true; }},
        {"Server with both boxes ticked",
         [](frmSetup& window) {
             QTest::mouseClick(window.findChild<QRadioButton*>("Option1(1)"), Qt::LeftButton);
             window.findChild<QCheckBox*>("chkAnnounce")->setChecked(true);
             window.findChild<QCheckBox*>("chkOpenPort")->setChecked(true);
             return true;
         }},
        {"Client with the hint",
         [](frmSetup& window) {
             auto* hint = window.findChild<QLabel*>("lblNoLanGames");
             return QTest::qWaitFor([&] { return hint->isVisible(); }, WaitMs);
         }},
        {"Client with three games",
         [&](frmSetup& window) {
             hosts.Send(Beacon(1, 4321, "Ann"));
             hosts.Send(Beacon(2, 5000, "Bob"));
             hosts.Send(Beacon(3, 65535, std::string(32, 'W')));
             return WaitForGames(window, 3);
         }},
    };
    const QFont usual = QApplication::font();
    for (const StateCase& state : states) {
        for (const FontCase& font : Fonts) {
            SCOPED_TRACE(std::string(state.what) + " in " + font.what);
            QApplication::setFont(FontFor(font, usual));
            GameSettings settings;
            Program program(settings, LanSearch{.on = true, .forgetAfterMs = ForgetAfterMs});
            frmSetup& window = program.Setup();
            window.show();
            ASSERT_TRUE(state.reach(window));
            QApplication::processEvents();
            std::vector<std::string> problems;
            CollectProblems(window, problems);
            std::cout << "[ figure ] " << state.what << ", " << font.what << ": "
                      << window.width() << "x" << window.height() << ", " << problems.size()
                      << " problems\n";
            for (const std::string& problem : problems) ADD_FAILURE() << problem;
            if (!font.family) {
                std::vector<std::string> moves;
                CollectMoves(window, moves);
                if (window.rect() != DrawnPlaces.at("frmSetup")) moves.push_back("window resized");
                for (const std::string& move : moves) ADD_FAILURE() << move;
            }
            QApplication::setFont(usual);
        }
    }
}

// Every control's place in the window and its parent, by name.
std::map<std::string, QRect> Places(const QWidget& window) {
    std::map<std::string, QRect> places{{"frmSetup", window.rect()}};
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        if (!NameOf(*control).empty()) places[NameOf(*control)] = control->geometry();
    }
    return places;
}

// Checks that a window open when the desktop's font grows, and when it shrinks back, takes the
// places that a window opened in that font has.
TEST(SetupFonts, AnOpenWindowFollowsTheDesktopsFont) {
    const QFont usual = QApplication::font();
    GameSettings settings;
    frmSetup open(settings, LanSearch{.on = false});
    open.show();
    const std::map<std::string, QRect> before = Places(open);
    QApplication::setFont(FontFor(Fonts[std::size(Fonts) - 1], usual));
    QApplication::processEvents();
    {
        frmSetup opened(settings, LanSearch{.on = false});
        opened.show();
        EXPECT_EQ(Places(open), Places(opened));
        EXPECT_NE(Places(open), before);
    }
    QApplication::setFont(usual);
    QApplication::processEvents();
    EXPECT_EQ(Places(open), before);
}

}  // namespace
