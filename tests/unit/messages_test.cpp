// Tests of the texts that this side sends and of the splitting of a received text into fields.
#include "messages.h"
#include "send_setup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "fields.h"
#include "game.h"
#include "recording_ports.h"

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
    for (const MoveCase& c : cases) {
        EXPECT_EQ(MakeMoveMessage(c.playerName, c.paddleTop, c.ballTop, c.ballLeft, c.isServer),
                  c.expected);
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
    Game game{settings, ports};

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

}  // namespace
