// SPDX-License-Identifier: MIT
// What a screen reader reads of the setup window's text boxes.
#pragma once

class QLineEdit;

// Has a screen reader read the box through an interface of the game's own, the same as Qt's but
// for one thing: Qt 6.4 tells each character of a box as a run of text of no length, from which
// Orca makes up a line one character short, and reads "4" of the port 43. Here the box's text is
// one run, as it is: one font, one language.
void ReadAsOneRun(QLineEdit& box);
