// SPDX-License-Identifier: MIT
// Qt's ways of doing things that cost the game less while it plays.
#pragma once

// Call before the application object is created. Each choice is a Qt environment variable, and
// whoever has set that variable keeps their own choice.
void ChooseLightQtDefaults();
