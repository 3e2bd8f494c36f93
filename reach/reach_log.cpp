// SPDX-License-Identifier: MIT
// The one definition of the reach layer's logging category; warnings only until asked for more.
#include "reach/reach_log.h"

Q_LOGGING_CATEGORY(lcReach, "bixo.reach", QtWarningMsg)
