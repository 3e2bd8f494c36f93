// SPDX-License-Identifier: MIT
// The game's logging category, bixo.game: each end of a game with its cause, and the ball's
// waits for a silent client. Off unless QT_LOGGING_RULES turns it on ("bixo.game=true").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcGame)
