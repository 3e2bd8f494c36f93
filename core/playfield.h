// SPDX-License-Identifier: MIT
// What the game window shows: the ball and paddle shapes in pixels of the playfield, the field's
// height and the two score labels' texts. The server's paddle is paddle[1] at the left edge, the
// client's is paddle[0] at the right edge.
#pragma once

#include <array>
#include <cstdint>
#include <string>

constexpr float FieldWidth = 309;
constexpr float FieldHeight = 213;
constexpr float BallSize = 13;
constexpr float BallStartLeft = 150;  // also where the ball is served again after a point
constexpr float BallStartTop = 100;
constexpr float PaddleWidth = 9;
constexpr float PaddleHeight = 57;
constexpr float PaddleStartTop = 64;
constexpr float ClientPaddleLeft = 300;
constexpr float ServerPaddleLeft = 0;

// Positions that the other side sends are kept within this far of the field before they are
// drawn, so that no value it sends can overflow the drawing.
constexpr float DrawableLimit = 10'000;

constexpr int ClientPaddle = 0;
constexpr int ServerPaddle = 1;

// Positions and sizes are single-precision pixels, origin top-left, y downward.
struct Shape {
    float Left = 0;
    float Top = 0;
    float Width = 0;
    float Height = 0;
};

struct Playfield {
    Shape ball{BallStartLeft, BallStartTop, BallSize, BallSize};
    std::array<Shape, 2> paddle{Shape{ClientPaddleLeft, PaddleStartTop, PaddleWidth, PaddleHeight},
                                Shape{ServerPaddleLeft, PaddleStartTop, PaddleWidth, PaddleHeight}};
    float ScaleHeight = FieldHeight;
    std::string lblServerScore;  // always the server player's points
    std::string lblConScore;     // always the client player's points
};

// The position kept within DrawableLimit of the field's origin on either side.
constexpr float WithinDrawableLimit(std::int32_t position) {
    const auto value = static_cast<float>(position);
    return value < -DrawableLimit ? -DrawableLimit : value > DrawableLimit ? DrawableLimit : value;
}

// A side's own paddle is the server's on the server and the client's on the client.
constexpr int OwnPaddleIndex(bool isServer) { return isServer ? ServerPaddle : ClientPaddle; }
constexpr int TheirPaddleIndex(bool isServer) { return isServer ? ClientPaddle : ServerPaddle; }
