// The one kind of message box that the game shows: an information icon, an Ok button and a fixed
// title, modal to the whole application.
#pragma once

#include <QString>

class QMessageBox;
class QWidget;

// Opens the box and returns at once; the box deletes itself once the player has closed it, after
// its finished signal.
QMessageBox* ShowInformationBox(QWidget* parent, const QString& title, const QString& text);
