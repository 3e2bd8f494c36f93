// SPDX-License-Identifier: MIT
// The setup window for a screen reader: the boxes and the list named by their labels.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QWidget>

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

}  // namespace
