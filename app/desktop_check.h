// SPDX-License-Identifier: MIT
// Turns Qt's failure to open a display into one plain line, followed by Qt's own reasons, and a
// non-zero exit, instead of an abort with a core dump.
#pragma once

// Call before the application object is created.
void InstallDesktopCheck();
// Call once the application object exists: Qt's messages are shown as usual from then on.
void DesktopFound();
