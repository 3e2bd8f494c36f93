// SPDX-License-Identifier: MIT
// The reach layer's logging category, bixo.reach: each router step with its answer and time, the
// beacon's sockets and groups, the strangers that the list of games refused. Off unless
// QT_LOGGING_RULES turns it on ("bixo.reach=true").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcReach)
