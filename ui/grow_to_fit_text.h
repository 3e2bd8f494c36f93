// SPDX-License-Identifier: MIT
// Growing a control of fixed place and size until its whole text shows in the font it has.
#pragma once

class QWidget;

// Widens and heightens the control to what its text needs, if its size is less, keeping its
// top-left corner; a grown control is raised above its siblings, so that none covers its text.
void GrowToFitText(QWidget& control);
