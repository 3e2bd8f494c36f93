// SPDX-License-Identifier: MIT
// The own paddle's place from the pointer, and the placing of both paddle shapes.
#include "play/paddles.h"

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

void UpdateOwnPaddle(GameRecord& record, const Playfield& field, bool isServer, float y) {
    const float height = field.paddle[OwnPaddleIndex(isServer)].Height;
    record.MyPaddleTop = PaddleTopForPointer(y, height, field.ScaleHeight);
}

void DrawPaddles(const GameRecord& record, Playfield& field, bool isServer) {
    field.paddle[OwnPaddleIndex(isServer)].Top = static_cast<float>(record.MyPaddleTop);
    field.paddle[TheirPaddleIndex(isServer)].Top = WithinDrawableLimit(record.TheirPaddleTop);
}
