// SPDX-License-Identifier: MIT
// Ball motion: the server moves the ball and decides points; the client shows it where the
// server's last MOVE message put it.
#pragma once

#include "core/game_record.h"
#include "core/playfield.h"

// A ball within one step of both paddles, with both covering it, would go back and forth for
// ever; after this many returns in one tick it stands still until the next.
constexpr int MaxReturnsPerTick = 2;

// One step of the ball in a play tick. On the server it may set GameEvent to
// GameEventCode::EventServerPoint or GameEventCode::EventClientPoint; the paddles are tested where
// their shapes stand.
void MoveBall(GameRecord& record, Playfield& field, bool isServer);
