// SPDX-License-Identifier: MIT
// The setup window for a screen reader: the boxes and the list named by their labels.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <utility>

#include "core/game_settings.h"
#include "ui/frm_setup.h"

namespace {

constexpr LanSearch NoLanSearch{.on = false};

// Checks that a screen reader names each of the three boxes by the label beside it, and that
// each label takes the focus to its box.
TEST(SetupAccessible, BoxesAreNamedByTheirLabels) {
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

// Checks that a screen reader finds each box's text as one run from its first character to its
// last, wherever it asks, so that the line it makes of the runs is the whole text.
TEST(SetupAccessible, EachBoxReadsItsTextAsOneRun) {
    GameSettings settings;
    frmSetup window(settings, NoLanSearch);
    window.show();
    struct Case {
        const char* box;
        const char* text;
    };
    const Case cases[] = {{"txtPort", "43"}, {"txtName", "Ann"}, {"txtServer", "127.0.0.1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        auto* box = window.findChild<QLineEdit*>(c.box);
        ASSERT_NE(box, nullptr);
        box->setText(c.text);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
        ASSERT_NE(accessible, nullptr);
        QAccessibleTextInterface* text = accessible->textInterface();
        ASSERT_NE(text, nullptr);
        const int length = static_cast<int>(qstrlen(c.text));
        EXPECT_EQ(text->characterCount(), length);
        EXPECT_EQ(text->text(0, length).toStdString(), c.text);
        for (int offset = 0; offset < length; ++offset) {
            int start = -1;
            int end = -1;
            text->attributes(offset, &start, &end);
            EXPECT_EQ(start, 0) << "at " << offset;
            EXPECT_EQ(end, length) << "at " << offset;
        }
        box->setSelection(0, length);
        int start = -1;
        int end = -1;
        text->selection(0, &start, &end);
        EXPECT_EQ(text->selectionCount(), 1);
        EXPECT_EQ(std::pair(start, end), std::pair(0, length));
    }
}

}  // namespace
