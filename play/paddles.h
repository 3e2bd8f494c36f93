// SPDX-License-Identifier: MIT
// The paddles: the own paddle follows the mouse pointer's height; both are placed once per play
// tick from the record.
#pragma once

#include "core/game_record.h"
#include "core/playfield.h"

// The paddle's centre may come no nearer than this to the bottom of the field.
constexpr float BottomMargin = 20;

// Where the own paddle goes for a pointer at height y: centred on it, kept off the top, and
// resting on the bottom once its centre comes within BottomMargin of it.
std::int32_t PaddleTopForPointer(float y, float paddleHeight, float scaleHeight);

// The mouse handler: writes MyPaddleTop only; the shapes move at the next play tick.
void UpdateOwnPaddle(GameRecord& record, const Playfield& field, bool isServer, float y);

// Moves both paddle shapes to MyPaddleTop and TheirPaddleTop by the rule of sides.
void DrawPaddles(const GameRecord& record, Playfield& field, bool isServer);
