// SPDX-License-Identifier: MIT
// What a game window shows, read from its pixels as a player would see them: where a paddle is
// and how the scoreboard looks.
#pragma once

#include <QImage>
#include <QWidget>
#include <optional>

// The top row of the paddle (ClientPaddle or ServerPaddle) as the window draws it, or nothing
// when no paddle shows in its column.
std::optional<int> ShownPaddleTop(QWidget& window, int paddle);

// The band at the top of the field in which both scores are drawn; the ball may cross it.
QImage ShownScores(QWidget& window);
