// SPDX-License-Identifier: MIT
// The own paddle's place from the pointer or the keys, and the placing of both paddle shapes.
#include "play/paddles.h"

#include <algorithm>

#include "core/whole_number.h"

std::int32_t PaddleTopForPointer(float y, float paddleHeight, float scaleHeight) {
    std::int32_t top = RoundToWhole(static_cast<double>(y) - paddleHeight / 2.0);
    if (top < 0) top = 0;
    // The test is on the centre, the clamp on the full height: tops just above the clamp are
    // left as they are and reach a little below the field.
    if (scaleHeight - BottomMargin < paddleHeight / 2.0 + top) {
        top = RoundToWhole(static_cast<double>(scaleHeight) - paddleHeight);
    }
    return top;
}

float CentreAfterKeys(float centre, KeyDirection direction, Millis held, float paddleHeight,
                      float scaleHeight) {
    const float way = direction == KeyDirection::Up     ? -1.0f
                      : direction == KeyDirection::Down ? 1.0f
                                                        : 0.0f;
    const float moved = centre + way * PaddleKeySpeed * static_cast<float>(held);
    // Taken as a pointer's height, a centre within half a paddle of either edge gives the paddle
    // a top at that edge, so the keys go no further and turn back at once.
    const float highest = paddleHeight / 2;
    const float lowest = std::max(highest, scaleHeight - paddleHeight / 2);
    return std::clamp(moved, highest, lowest);
}

void UpdateOwnPaddle(GameRecord& record, const Playfield& field, bool isServer, float y) {
    const float height = field.paddle[OwnPaddleIndex(isServer)].Height;
    record.MyPaddleTop = PaddleTopForPointer(y, height, field.ScaleHeight);
}

void DrawPaddles(const GameRecord& record, Playfield& field, bool isServer) {
    field.paddle[OwnPaddleIndex(isServer)].Top = static_cast<float>(record.MyPaddleTop);
    field.paddle[TheirPaddleIndex(isServer)].Top = WithinDrawableLimit(record.TheirPaddleTop);
}
