// SPDX-License-Identifier: MIT
// The one kind of message box that the game shows: an information icon, an Ok button and a fixed
// title, modal to the whole application, and wide enough that a desktop's title bar shows the
// title whole.
#pragma once

#include <QString>

class QMessageBox;
class QWidget;

// Opens the box and returns at once; should the parent window be on its way to the screen, the
// box moves over it once it is there. Under Wayland the compositor places the box itself and
// keeps it above its parent window. The box deletes itself once the player has closed it, after
// its finished signal. The detail, unless empty, goes beneath the text as the box's informative
// text.
QMessageBox* ShowInformationBox(QWidget* parent, const QString& title, const QString& text,
                                const QString& detail = {});
