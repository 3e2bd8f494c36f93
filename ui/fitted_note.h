// SPDX-License-Identifier: MIT
// The host's waiting note fitted to the field's note area in the window's font: every sentence
// wrapped whole to its width, and the lines put in pages that its height holds, shown in turn.
#pragma once

#include <QFontMetrics>
#include <QString>
#include <QStringList>
#include <vector>

#include "ui/waiting_lines.h"

// How long the field shows each page of a note that its area cannot hold at once: long enough to
// read a page's few lines and type an address from it.
constexpr int NotePageMs = 4000;
// How long the field says what Ctrl+C did: a glance's time, and no page of the note lost for it.
constexpr int NoticeShownMs = 3000;

// The text in lines no wider than width, broken at spaces. A word wider than that (a long IPv6
// address in a large font) is broken just after the colons or dots that part its pieces, so that
// the pieces read as the word again; only a piece wider than the width on its own is broken
// between its characters.
QStringList WrappedToWidth(const QString& text, const QFontMetrics& metrics, int width);

// How many lines of this font the note area holds, one at least.
int NoteLinesPerPage(const QFontMetrics& metrics);

// The note's lines as they fit the note area in this font, in pages that the area holds each:
// the sentences in the note's order (the port, this machine's addresses, the other ways in, then
// the reasons for none), each one on one page where a page holds it, and the line that
// introduces the addresses on the page of the first of them, or left out where a page cannot
// hold the two. A note that fits has one page. A notice, when there is one, comes before it all.
std::vector<QStringList> NotePages(const WaitingLines& lines, const QFontMetrics& metrics,
                                   const QString& notice = {});
