// SPDX-License-Identifier: MIT
// The link's logging category, bixo.link: connections on trial and why they went, connects and
// their outcome, the goodbye. Off unless QT_LOGGING_RULES turns it on ("bixo.link=true").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcLink)
