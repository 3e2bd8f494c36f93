// SPDX-License-Identifier: MIT
// The one definition of the link's logging category; warnings only until asked for more.
#include "link/link_log.h"

Q_LOGGING_CATEGORY(lcLink, "bixo.link", QtWarningMsg)
