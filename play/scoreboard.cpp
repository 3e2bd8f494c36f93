// SPDX-License-Identifier: MIT
// Writes the two score labels from the side-relative scores.
#include "play/scoreboard.h"

#include <string>

void ShowScores(const GameRecord& record, Playfield& field, bool isServer) {
    const std::int32_t serverPoints = isServer ? record.MyScore : record.TheirScore;
    const std::int32_t clientPoints = isServer ? record.TheirScore : record.MyScore;
    field.lblServerScore = std::to_string(serverPoints);
    field.lblConScore = std::to_string(clientPoints);
}
