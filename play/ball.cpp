// SPDX-License-Identifier: MIT
// The ball's step, its bounces off the field's edges and the paddles, and the detection of misses.
#include "play/ball.h"

namespace {

float CentreHeight(const Shape& ball) { return ball.Top + ball.Height / 2; }

// The paddle returns the ball when its span strictly contains the ball's centre.
bool Covers(const Shape& paddle, const Shape& ball) {
    const float centre = CentreHeight(ball);
    return paddle.Top < centre && centre < paddle.Top + paddle.Height;
}

// Looks one step ahead, so the ball never passes through a paddle however fast it goes.
bool ReachesPaddleThisStep(const Playfield& field, DirectionX dirX, float speed) {
    const Shape& ball = field.ball;
    if (dirX == DirectionX::TowardClient) {
        return ball.Left + ball.Width + speed >= field.paddle[ClientPaddle].Left;
    }
    const Shape& paddle = field.paddle[ServerPaddle];
    return paddle.Left + paddle.Width >= ball.Left - speed;
}

// The ball turns in the very step that would touch the bottom or go above the top.
void StepVertically(GameRecord& record, Playfield& field, float speed) {
    Shape& ball = field.ball;
    if (record.DirY == DirectionY::Down) {
        if (ball.Top + ball.Height + speed >= field.ScaleHeight) {
            record.DirY = DirectionY::Up;
            ball.Top = ball.Top - speed;
        } else {
            ball.Top = ball.Top + speed;
        }
    } else if (static_cast<double>(ball.Top) - record.BallSpeed < 0) {
        record.DirY = DirectionY::Down;
        ball.Top = ball.Top + speed;
    } else {
        ball.Top = ball.Top - speed;
    }
}

void MoveServerBall(GameRecord& record, Playfield& field) {
    const auto speed = static_cast<float>(record.BallSpeed);
    for (int returns = 0; returns < MaxReturnsPerTick; ++returns) {
        const bool towardClient = record.DirX == DirectionX::TowardClient;
        if (!ReachesPaddleThisStep(field, record.DirX, speed)) {
            field.ball.Left = towardClient ? field.ball.Left + speed : field.ball.Left - speed;
            StepVertically(record, field, speed);
            return;
        }
        const Shape& paddle = field.paddle[towardClient ? ClientPaddle : ServerPaddle];
        if (!Covers(paddle, field.ball)) {
            // The owner of the paddle that missed loses the point; the ball stays where it is.
            record.GameEvent =
                towardClient ? GameEventCode::EventServerPoint : GameEventCode::EventClientPoint;
            return;
        }
        record.DirX = towardClient ? DirectionX::TowardServer : DirectionX::TowardClient;
    }
}

}  // namespace

void MoveBall(GameRecord& record, Playfield& field, bool isServer) {
    if (!isServer) {
        field.ball.Left = WithinDrawableLimit(record.RemoteBallLeft);
        field.ball.Top = WithinDrawableLimit(record.RemoteBallTop);
        return;
    }
    MoveServerBall(record, field);
}
