// SPDX-License-Identifier: MIT
// The paddles: the own paddle follows the mouse pointer's height, or the paddle keys while they
// are held; both are placed once per play tick from the record.
#pragma once

#include "core/game_record.h"
#include "core/playfield.h"
#include "core/timing.h"

// The paddle's centre may come no nearer than this to the bottom of the field.
constexpr float BottomMargin = 20;

// Where the own paddle goes for a pointer at height y: centred on it, kept off the top, and
// resting on the bottom once its centre comes within BottomMargin of it.
std::int32_t PaddleTopForPointer(float y, float paddleHeight, float scaleHeight);

// The mouse handler: writes MyPaddleTop only; the shapes move at the next play tick.
void UpdateOwnPaddle(GameRecord& record, const Playfield& field, bool isServer, float y);

// Which way the player's paddle keys (Up and Down, W and S) move the own paddle.
enum class KeyDirection { None, Up, Down };

// How fast a held key moves the paddle, in pixels a millisecond: the field's 213 pixels in
// 0.85 s, the paddle's whole way from top to bottom in 0.62 s, quick enough to reach a ball.
constexpr float PaddleKeySpeed = 0.25f;

// The centre of a paddle of this height that the keys moved this way for this long: at the
// steady speed, and kept where the whole paddle stays within the field.
float CentreAfterKeys(float centre, KeyDirection direction, Millis held, float paddleHeight,
                      float scaleHeight);

// Moves both paddle shapes to MyPaddleTop and TheirPaddleTop by the rule of sides.
void DrawPaddles(const GameRecord& record, Playfield& field, bool isServer);
