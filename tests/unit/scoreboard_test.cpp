// SPDX-License-Identifier: MIT
// Tests of the score labels, which show the same board on both sides.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/game_record.h"
#include "core/playfield.h"
#include "play/scoreboard.h"

namespace {

struct ScoreCase {
    bool isServer;
    std::int32_t myScore;
    std::int32_t theirScore;
    std::string expectedServerLabel;
    std::string expectedClientLabel;
};

// Checks that lblServerScore always shows the server player's points and lblConScore the client
// player's, as plain decimal numbers, and that the scores themselves stay as they were.
TEST(ShowScores, ShowsServerAndClientPointsOnEitherSide) {
    const ScoreCase cases[] = {
        {true, 0, 0, "0", "0"},
        {false, 0, 0, "0", "0"},
        {true, 3, 7, "3", "7"},
        {false, 3, 7, "7", "3"},
        {true, 1, 0, "1", "0"},
        {false, 1, 0, "0", "1"},
        {true, 10, 105, "10", "105"},
        {false, 10, 105, "105", "10"},
        {true, 1234567, 2147483647, "1234567", "2147483647"},
        {false, 1234567, 2147483647, "2147483647", "1234567"},
    };
    for (const ScoreCase& c : cases) {
        GameRecord record;
        record.MyScore = c.myScore;
        record.TheirScore = c.theirScore;
        Playfield field;
        field.lblServerScore = "old";
        field.lblConScore = "old";

        ShowScores(record, field, c.isServer);

        SCOPED_TRACE(::testing::Message() << (c.isServer ? "server" : "client") << " my "
                                          << c.myScore << " their " << c.theirScore);
        EXPECT_EQ(field.lblServerScore, c.expectedServerLabel);
        EXPECT_EQ(field.lblConScore, c.expectedClientLabel);
        EXPECT_EQ(record.MyScore, c.myScore);
        EXPECT_EQ(record.TheirScore, c.theirScore);
    }
}

// Checks that a game that has just started shows "0" on both labels on either side.
TEST(ShowScores, ShowsZeroOnBothLabelsAtStart) {
    for (bool isServer : {true, false}) {
        const GameRecord record;
        Playfield field;

        ShowScores(record, field, isServer);

        EXPECT_EQ(field.lblServerScore, "0") << (isServer ? "server" : "client");
        EXPECT_EQ(field.lblConScore, "0") << (isServer ? "server" : "client");
    }
}

}  // namespace
