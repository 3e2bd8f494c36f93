// SPDX-License-Identifier: MIT
// Tests of the paddles: the own paddle's top from the pointer's height, and the placing of both
// paddle shapes by the rule of sides.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "core/game_record.h"
#include "core/playfield.h"
#include "play/paddles.h"

namespace {

struct PointerCase {
    float y;
    std::int32_t expectedTop;
};

// Checks that the paddle is centred on the pointer with halves rounded to even, kept off the top,
// and put to rest on the bottom only once its centre comes within 20 pixels of it.
TEST(PaddleTopForPointer, CentresRoundsAndClampsToTheField) {
    const PointerCase cases[] = {
        {100, 72},      // 71.5 goes to the even 72
        {101, 72},      // 72.5 goes to the even 72
        {102, 74},      // 73.5 goes to 74
        {103, 74},      // 74.5 goes to 74
        {29.5f, 1},     // a pointer between pixels can give an odd top
        {10, 0},        // -18.5 rounds to -18, and the top edge holds it
        {-50, 0},       // above the field
        {190, 162},     // 161.5 goes to 162, whose centre 190.5 is not past 193
        {185.5f, 157},  // the first top whose paddle reaches out of the field stays
        {192, 164},     // 163.5 goes to 164
        {193, 164},     // 164.5 goes to 164
        {192.5f, 164},  // the last top that stays, its centre at 192.5
        {193.5f, 156},  // 165 has its centre at 193.5, past 193
        {194, 156},     // 165.5 goes to 166, whose centre 194.5 is past 193
        {500, 156},     // below the field
    };
    for (const PointerCase& c : cases) {
        EXPECT_EQ(PaddleTopForPointer(c.y, PaddleHeight, FieldHeight), c.expectedTop)
            << "y " << c.y;
    }
}

struct OwnPaddleCase {
    bool isServer;
    float ownHeight;
    float otherHeight;
    float scaleHeight;
    float y;
    std::int32_t expectedTop;
};

// Checks that the mouse handler sizes the paddle by this side's own paddle and the field's
// height, and writes MyPaddleTop alone, leaving both shapes and the peer's top as they were.
TEST(UpdateOwnPaddle, WritesMyPaddleTopFromOwnPaddleOnly) {
    const OwnPaddleCase cases[] = {
        {true, 57, 21, 213, 100, 72},  // by the other paddle it would be 89.5, so 90
        {false, 57, 21, 213, 100, 72},
        {true, 21, 57, 213, 100, 90},  // by the other paddle it would be 71.5, so 72
        {false, 21, 57, 213, 100, 90},
        {true, 57, 57, 113, 100, 56},  // centre 100.5 is below 93, so it rests at 113 - 57
        {false, 57, 57, 113, 100, 56},
    };
    for (const OwnPaddleCase& c : cases) {
        const int own = OwnPaddleIndex(c.isServer);
        const int other = TheirPaddleIndex(c.isServer);
        Playfield field;
        field.paddle[own].Height = c.ownHeight;
        field.paddle[other].Height = c.otherHeight;
        field.ScaleHeight = c.scaleHeight;
        GameRecord record;
        record.MyPaddleTop = 20;
        record.TheirPaddleTop = 40;

        UpdateOwnPaddle(record, field, c.isServer, c.y);

        SCOPED_TRACE(::testing::Message() << (c.isServer ? "server" : "client") << " own height "
                                          << c.ownHeight << " field " << c.scaleHeight);
        EXPECT_EQ(record.MyPaddleTop, c.expectedTop);
        EXPECT_EQ(record.TheirPaddleTop, 40);
        EXPECT_EQ(field.paddle[ClientPaddle].Top, PaddleStartTop);
        EXPECT_EQ(field.paddle[ServerPaddle].Top, PaddleStartTop);
        EXPECT_EQ(field.paddle[ClientPaddle].Left, ClientPaddleLeft);
        EXPECT_EQ(field.paddle[ServerPaddle].Left, ServerPaddleLeft);
    }
}

struct DrawCase {
    bool isServer;
    std::int32_t myTop;
    std::int32_t theirTop;
    float expectedClientPaddleTop;
    float expectedServerPaddleTop;
};

// Checks that the server's paddle on the left gets the server player's top and the client's on
// the right the client player's, on either side, and that the paddles never move sideways.
TEST(DrawPaddles, PlacesPaddlesByRuleOfSides) {
    const DrawCase cases[] = {
        {true, 30, 150, 150, 30},
        {false, 30, 150, 30, 150},
        {true, 164, 0, 0, 164},
        {false, 164, 0, 164, 0},
        {true, 0, 0, 0, 0},  // before any pointer or peer message both
                             // leave the start at 64
        {false, 0, 0, 0, 0},
        // The other player's top is kept within reach of the drawing, whatever it sent.
        {true, 30, std::numeric_limits<std::int32_t>::max(), 10'000, 30},
        {false, 30, std::numeric_limits<std::int32_t>::min(), 30, -10'000},
        {true, 30, 10'001, 10'000, 30},
        {false, 30, -10'000, 30, -10'000},
    };
    for (const DrawCase& c : cases) {
        GameRecord record;
        record.MyPaddleTop = c.myTop;
        record.TheirPaddleTop = c.theirTop;
        Playfield field;

        DrawPaddles(record, field, c.isServer);

        SCOPED_TRACE(::testing::Message() << (c.isServer ? "server" : "client") << " my " << c.myTop
                                          << " their " << c.theirTop);
        EXPECT_EQ(field.paddle[ClientPaddle].Top, c.expectedClientPaddleTop);
        EXPECT_EQ(field.paddle[ServerPaddle].Top, c.expectedServerPaddleTop);
        EXPECT_EQ(field.paddle[ClientPaddle].Left, ClientPaddleLeft);
        EXPECT_EQ(field.paddle[ServerPaddle].Left, ServerPaddleLeft);
        EXPECT_EQ(field.paddle[ClientPaddle].Height, PaddleHeight);
        EXPECT_EQ(field.paddle[ServerPaddle].Height, PaddleHeight);
    }
}

}  // namespace
