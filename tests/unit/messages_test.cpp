// SPDX-License-Identifier: MIT
// Tests of the texts that this side sends, of the splitting of a received text into fields and
// of its parse into a message.
#include "protocol/messages.h"
#include "game/send_setup.h"
#include "tests/unit/message_printers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/game.h"
#include "tests/support/recording_ports.h"

namespace {

constexpr std::int32_t Int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t Int32Max = std::numeric_limits<std::int32_t>::max();

struct MoveCase {
    std::string_view playerName;
    std::int32_t paddleTop;
    std::int32_t ballTop;
    std::int32_t ballLeft;
    bool isServer;
    std::string_view expected;
};

// Checks every MOVE byte for byte: the ball's top before its left, plain decimal numbers with a
// leading "-" when negative, and "True" from the server, "False" from the client.
TEST(MakeMoveMessage, WritesTheFieldsInOrderAsPlainDecimals) {
    const MoveCase cases[] = {
        {"Ann", 72, 102, 152, true, "MOVE_#_Ann_#_72_#_102_#_152_#_True"},
        {"Bob", 72, 102, 152, false, "MOVE_#_Bob_#_72_#_102_#_152_#_False"},
        {"Bob", 0, 0, 0, false, "MOVE_#_Bob_#_0_#_0_#_0_#_False"},
        {"Ann", -5, -13, -2, true, "MOVE_#_Ann_#_-5_#_-13_#_-2_#_True"},
        {"Bob", 156, 1, 10, false, "MOVE_#_Bob_#_156_#_1_#_10_#_False"},
        {"Ann", Int32Min, Int32Max, -1, true, "MOVE_#_Ann_#_-2147483648_#_2147483647_#_-1_#_True"},
        {"Zo\u00eb \u6771\u4eac", 7, 8, 9, false,
         "MOVE_#_Zo\xc3\xab \xe6\x9d\xb1\xe4\xba\xac_#_7_#_8_#_9_#_False"},
    };
    // The text that the game keeps from tick to tick holds the last MOVE, longer or shorter.
    std::string kept = "MOVE_#_A much longer name than any here_#_1_#_2_#_3_#_False";
    for (const MoveCase& c : cases) {
        EXPECT_EQ(MakeMoveMessage(c.playerName, c.paddleTop, c.ballTop, c.ballLeft, c.isServer),
                  c.expected);
        WriteMoveMessage(kept, c.playerName, c.paddleTop, c.ballTop, c.ballLeft, c.isServer);
        EXPECT_EQ(kept, c.expected);
    }
}

// Checks SETUP and END byte for byte: the kind word, the separator and the name, nothing after.
TEST(MakeSetupAndEndMessage, WriteTheKindAndTheName) {
    EXPECT_EQ(MakeSetupMessage("Ann"), "SETUP_#_Ann");
    EXPECT_EQ(MakeSetupMessage("Bob Smith"), "SETUP_#_Bob Smith");
    EXPECT_EQ(MakeSetupMessage("\u00c5str\u00f6m"), "SETUP_#_\xc3\x85str\xc3\xb6m");
    EXPECT_EQ(MakeSetupMessage(""), "SETUP_#_");
    EXPECT_EQ(MakeEndMessage("Ann"), "END_#_Ann");
    EXPECT_EQ(MakeEndMessage("Bob Smith"), "END_#_Bob Smith");
    EXPECT_EQ(MakeEndMessage(""), "END_#_");
}

// Checks the two texts that the server sends after a point, as seen from the client.
TEST(StateMessages, AreExactlyTheTwoPointTexts) {
    EXPECT_EQ(ServerWonPointMessage, "STATE_#_YOULOST");
    EXPECT_EQ(ClientWonPointMessage, "STATE_#_YOUWON");
}

// Checks that SendSetup introduces this player (not the opponent) once while the link is up, and
// sends nothing while it is down.
TEST(SendSetup, SendsThisPlayersNameOnlyWhileConnected) {
    GameSettings settings;
    settings.PlayerName = "Ann";
    settings.OpponentName = "Bob";
    RecordingPorts ports;
    Game game{settings, ports.Ports()};

    ports.linkConnected = false;
    SendSetup(game);
    EXPECT_TRUE(ports.sent.empty());

    ports.linkConnected = true;
    SendSetup(game);
    EXPECT_EQ(ports.sent, std::vector<std::string>{"SETUP_#_Ann"});
}

struct SplitCase {
    std::string_view text;
    std::vector<std::string_view> expected;
};

// Checks that a text splits at every "_#_" found from the left without overlap, keeping empty
// fields, also at the start and the end.
TEST(SplitFields, SplitsAtEverySeparatorKeepingEmptyFields) {
    const SplitCase cases[] = {
        {"", {""}},
        {"Ann", {"Ann"}},
        {"SETUP_#_Ann", {"SETUP", "Ann"}},
        {"MOVE_#_Ann_#_72_#_102_#_152_#_True", {"MOVE", "Ann", "72", "102", "152", "True"}},
        {"_#_", {"", ""}},
        {"_#_Ann", {"", "Ann"}},
        {"Ann_#_", {"Ann", ""}},
        {"_#__#_", {"", "", ""}},
        {"a_#__#_b", {"a", "", "b"}},
        {"_#_#_", {"", "#_"}},
        {"a_#_#_b", {"a", "#_b"}},
        {"_#_#_#_", {"", "#", ""}},
        {"a__#_b", {"a_", "b"}},
        {"a_#b", {"a_#b"}},
        {"a#_b", {"a#_b"}},
        {"a_ #_b", {"a_ #_b"}},
        {"STATE_#_YOUWONMOVE_#_Ann", {"STATE", "YOUWONMOVE", "Ann"}},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(SplitFields(c.text), c.expected) << "text: \"" << c.text << "\"";
    }
}

struct ParseCase {
    std::string_view text;
    std::optional<Message> expected;
};

// Checks that each kind gives the fields that the game reads, by their position after a split at
// every separator, and that a text gives nothing when no side could use it: too few fields, an
// unknown kind, or a MOVE whose paddle is no 32-bit whole number. A bad ball number leaves only
// the ball unread, and a kind word glued into a field stays part of that field.
TEST(ParseMessage, ReadsWhatTheGameUsesAndNothingElse) {
    const ParseCase cases[] = {
        // Each kind as it is sent.
        {"SETUP_#_Ann", SetupMessage{"Ann"}},
        {"MOVE_#_Ann_#_72_#_102_#_152_#_True", MoveMessage{72, 102, 152}},
        {"MOVE_#_Bob_#_-5_#_-13_#_-2_#_False", MoveMessage{-5, -13, -2}},
        {"STATE_#_YOULOST", StateMessage{"YOULOST"}},
        {"STATE_#_YOUWON", StateMessage{"YOUWON"}},
        {"END_#_Ann", EndMessage{}},
        // Empty fields, fields after the last one read, names that end in a kind word.
        {"SETUP_#_", SetupMessage{""}},
        {"SETUP_#_Bob_#_x", SetupMessage{"Bob"}},
        {"SETUP_#_\u00c5str\u00f6m", SetupMessage{"\u00c5str\u00f6m"}},
        {"END_#_", EndMessage{}},
        {"STATE_#_", StateMessage{""}},
        {"STATE_#_YOUWON_#_x", StateMessage{"YOUWON"}},
        {"MOVE_#_REMOVE_#_1_#_2_#_3_#_False", MoveMessage{1, 2, 3}},
        {"MOVE_#__#_1_#_2_#_3_#_False", MoveMessage{1, 2, 3}},
        {"MOVE_#_Ann_#_1_#_2_#_3", MoveMessage{1, 2, 3}},
        {"MOVE_#_Ann_#_1_#_2_#_3_#_Maybe_#_x", MoveMessage{1, 2, 3}},
        // Numbers round to the nearest, halves to even.
        {"MOVE_#_Ann_#_12.5_#_13.5_#_-0.5_#_True", MoveMessage{12, 14, 0}},
        {"MOVE_#_Ann_#_2147483647_#_-2147483648_#_0_#_True",
         MoveMessage{2147483647, -2147483648, 0}},
        // A paddle that cannot be read: no side can use the MOVE.
        {"MOVE_#_Ann_#_abc_#_1_#_2_#_True", std::nullopt},
        {"MOVE_#_Ann_#__#_1_#_2_#_True", std::nullopt},
        {"MOVE_#_Ann_#_72px_#_1_#_2_#_True", std::nullopt},
        {"MOVE_#_Ann_#_2147483648_#_1_#_2_#_True", std::nullopt},
        {"MOVE_#_Ann_#_-2147483649_#_1_#_2_#_True", std::nullopt},
        {"MOVE_#_Ann_#_2147483647.5_#_1_#_2_#_True", std::nullopt},
        {"MOVE_#_A_#_B_#_72_#_102_#_152_#_True", std::nullopt},
        {"MOVE_#_Ann", std::nullopt},
        {"MOVE_#_", std::nullopt},
        // A ball that cannot be read, or is missing: the server still takes the paddle.
        {"MOVE_#_Ann_#_72", MoveMessage{72, std::nullopt, std::nullopt}},
        {"MOVE_#_Ann_#_72_#_102", MoveMessage{72, 102, std::nullopt}},
        {"MOVE_#_Ann_#_72_#_x_#_152_#_True", MoveMessage{72, std::nullopt, 152}},
        {"MOVE_#_Ann_#_72_#_102_#__#_True", MoveMessage{72, 102, std::nullopt}},
        {"MOVE_#_Ann_#_72_#_2147483648_#_-2147483649_#_True",
         MoveMessage{72, std::nullopt, std::nullopt}},
        // Messages glued together: the first kind decides and its last field runs on.
        {"STATE_#_YOUWONMOVE_#_Ann_#_80_#_100_#_150_#_True", StateMessage{"YOUWONMOVE"}},
        {"SETUP_#_AnnMOVE_#_Ann_#_80_#_100_#_150_#_True", SetupMessage{"AnnMOVE"}},
        {"MOVE_#_Ann_#_1_#_2_#_3_#_TrueSTATE_#_YOUWON", MoveMessage{1, 2, 3}},
        {"MOVE_#_Ann_#_1_#_2_#_3_#_TrueMOVE_#_Ann_#_4_#_5_#_6_#_True", MoveMessage{1, 2, 3}},
        {"END_#_AnnEND_#_Ann", EndMessage{}},
        // Unknown kinds, kind words in the wrong case or place.
        {"HELLO_#_Bob", std::nullopt},
        {"setup_#_Bob", std::nullopt},
        {"Move_#_Bob_#_1_#_2_#_3_#_True", std::nullopt},
        {" SETUP_#_Bob", std::nullopt},
        {"SETUPX_#_Bob", std::nullopt},
        {"_#_Bob", std::nullopt},
        {"_#_", std::nullopt},
        // No separator, so fewer than two fields.
        {"", std::nullopt},
        {"SETUP", std::nullopt},
        {"MOVE", std::nullopt},
        {"STATE_YOUWON", std::nullopt},
        {"SETUP_#", std::nullopt},
        {"END#_Bob", std::nullopt},
        {"SETUP Bob", std::nullopt},
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(ParseMessage(c.text), c.expected) << "text: \"" << c.text << "\"";
    }
}

}  // namespace
