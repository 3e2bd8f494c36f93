// SPDX-License-Identifier: MIT
// The one definition of the game's logging category; warnings only until asked for more.
#include "ui/game_log.h"

Q_LOGGING_CATEGORY(lcGame, "bixo.game", QtWarningMsg)
