// SPDX-License-Identifier: MIT
// The setup window's texts for people who read it differently: every text whole in a larger
// font than the window was made for, and the boxes named by their labels for a screen reader.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyle>
#include <algorithm>
#include <iterator>
#include <map>
#include <string>

#include "core/game_settings.h"
#include "ui/frm_setup.h"

namespace {

constexpr LanSearch NoLanSearch{.on = false};
// The controls with a text of their own, as the window names them.
const char* const TextControls[] = {"Label1",     "Label2", "Label3",   "Option1(0)",
                                    "Option1(1)", "cmdOk",  "cmdCancel"};

// The application's font for one test, given back afterwards.
class FontForTest {
  public:
    explicit FontForTest(const QFont& font) { QApplication::setFont(font); }
    ~FontForTest() { QApplication::setFont(before_); }
    FontForTest(const FontForTest&) = delete;
    FontForTest& operator=(const FontForTest&) = delete;

  private:
    QFont before_ = QApplication::font();
};

QString TextOf(const QWidget& control) {
    if (const auto* label = qobject_cast<const QLabel*>(&control)) return label->text();
    return qobject_cast<const QAbstractButton*>(&control)->text();
}

// The room that the control leaves for its text: a label's contents, or the area of a button
// that its style keeps for the caption beside the radio's circle or inside the button's bevel.
QRect TextRoom(QWidget& control) {
    if (auto* label = qobject_cast<QLabel*>(&control)) return label->contentsRect();
    QStyleOptionButton option;
    option.initFrom(&control);
    option.text = TextOf(control);
    const bool isRadio = qobject_cast<QRadioButton*>(&control) != nullptr;
    return control.style()->subElementRect(
        isRadio ? QStyle::SE_RadioButtonContents : QStyle::SE_PushButtonContents, &option,
        &control);
}

// Where each text control sits in a window in the font the application has now.
std::map<std::string, QRect> PlacesInCurrentFont() {
    GameSettings settings;
    frmSetup window(settings, NoLanSearch);
    std::map<std::string, QRect> places;
    for (const char* name : TextControls) {
        places[name] = window.findChild<QWidget*>(name)->geometry();
    }
    return places;
}

// Where the text's capitals fall in the control's parent: in the middle of the room's height,
// at its left or, on a push button, in its middle.
QRect CapitalsBox(QWidget& control) {
    const QFontMetrics metrics = control.fontMetrics();
    const bool centred = qobject_cast<QPushButton*>(&control) != nullptr;
    return QStyle::alignedRect(
               Qt::LeftToRight, (centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter,
               QSize(metrics.horizontalAdvance(TextOf(control)), metrics.capHeight()),
               TextRoom(control))
        .translated(control.pos());
}

bool IsTextControl(const QObject* object) {
    return std::find(std::begin(TextControls), std::end(TextControls), object->objectName()) !=
           std::end(TextControls);
}

// Checks, in the window's own font and in larger ones (13 pt at 144 dots an inch is 26 pixels),
// that each label, role button and button has room for its whole text, keeps its top-left
// corner, and that no control drawn above it covers it.
TEST(SetupTexts, EveryTextShowsWholeInAnyFont) {
    const std::map<std::string, QRect> usual = PlacesInCurrentFont();
    struct Case {
        const char* family;
        double pointSize;
        int pixelSize;
    };
    const Case cases[] = {
        {nullptr, 0, 0},
        {"DejaVu Sans", 13, 0},
        {"DejaVu Sans", 0, 26},
        {"DejaVu Serif", 0, 20},
    };
    for (const Case& c : cases) {
        QFont font = QApplication::font();
        if (c.family) font.setFamily(c.family);
        if (c.pointSize > 0) font.setPointSizeF(c.pointSize);
        if (c.pixelSize > 0) font.setPixelSize(c.pixelSize);
        SCOPED_TRACE(font.toString().toStdString());
        const FontForTest fontForTest(font);
        GameSettings settings;
        frmSetup window(settings, NoLanSearch);
        window.show();
        for (const char* name : TextControls) {
            SCOPED_TRACE(name);
            auto* control = window.findChild<QWidget*>(name);
            ASSERT_NE(control, nullptr);
            const QFontMetrics metrics = control->fontMetrics();
            const QRect room = TextRoom(*control);
            EXPECT_GE(room.width(), metrics.horizontalAdvance(TextOf(*control)))
                << "the control is " << control->width() << " pixels wide";
            EXPECT_GE(control->height(), metrics.height());
            EXPECT_EQ(control->pos(), usual.at(name).topLeft());
            EXPECT_GE(control->width(), usual.at(name).width());
            // Siblings later in the list are drawn above it: a control with a background of its
            // own must leave its text free, and another's text must not run into it.
            const QRect capitals = CapitalsBox(*control);
            const QObjectList& siblings = control->parentWidget()->children();
            for (qsizetype i = siblings.indexOf(control) + 1; i < siblings.size(); ++i) {
                auto* above = qobject_cast<QWidget*>(siblings[i]);
                if (!above || !above->isVisible()) continue;
                const QRect cover = IsTextControl(above) ? CapitalsBox(*above) : above->geometry();
                EXPECT_FALSE(cover.intersects(capitals))
                    << above->objectName().toStdString() << " covers its text";
            }
        }
    }
}

// Checks that a screen reader names each of the three boxes by the label beside it, and that
// each label takes the focus to its box.
TEST(SetupTexts, BoxesAreNamedByTheirLabels) {
    GameSettings settings;
    frmSetup window(settings, NoLanSearch);
    window.show();
    struct Case {
        const char* box;
        const char* label;
        const char* name;
        QAccessible::Role role;
    };
    const Case cases[] = {
        {"txtServer", "Label1", "Server:", QAccessible::EditableText},
        {"txtPort", "Label2", "Port:", QAccessible::EditableText},
        {"txtName", "Label3", "Name:", QAccessible::EditableText},
        {"lstLanGames", "lblLanGames", "Games on this network:", QAccessible::List},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        auto* box = window.findChild<QWidget*>(c.box);
        ASSERT_NE(box, nullptr);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), c.name);
        EXPECT_EQ(accessible->role(), c.role);
        EXPECT_EQ(window.findChild<QLabel*>(c.label)->buddy(), box);
    }
}

}  // namespace
