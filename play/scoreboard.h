// SPDX-License-Identifier: MIT
// The score labels: lblServerScore always shows the server player's points and lblConScore the
// client player's, whichever side this is.
#pragma once

#include "core/game_record.h"
#include "core/playfield.h"

void ShowScores(const GameRecord& record, Playfield& field, bool isServer);
