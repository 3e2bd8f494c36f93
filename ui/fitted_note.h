// SPDX-License-Identifier: MIT
// The host's waiting note fitted to the field's note area in the window's font: the ways'
// sentences wrapped to its width, and this machine's later addresses given way to them.
#pragma once

#include <QFontMetrics>
#include <QString>
#include <QStringList>

#include "ui/waiting_lines.h"

// The port's line and the line that introduces the addresses.
constexpr int WaitingNoteLinesBeforeAddresses = 2;
// The lines that the field has room for.
constexpr int MostNoteLines = 6;

// The text in lines no wider than width, broken at spaces; a word wider than that has a line of
// its own.
QStringList WrappedToWidth(const QString& text, const QFontMetrics& metrics, int width);

// The waiting note with the lines that follow it, within MostNoteLines: the last addresses give
// way to them, down to the likeliest one, which stays.
QStringList NoteWithin(QStringList waitingNote, const QStringList& following);

// The waiting field's lines as they fit the note area's width in this font, the later addresses
// given way to the ways' lines; the area shows the first MostNoteLines of them.
QStringList FittedNote(const WaitingLines& lines, const QFontMetrics& metrics);
