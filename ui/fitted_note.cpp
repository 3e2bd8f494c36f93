// SPDX-License-Identifier: MIT
// The waiting note wrapped and given way within the field's note area.
#include "ui/fitted_note.h"

#include "ui/field_layout.h"

QStringList WrappedToWidth(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines;
    QString line;
    for (const QString& word : text.split(' ')) {
        const QString longer = line.isEmpty() ? word : line + ' ' + word;
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            lines.append(line);
            line = word;
        } else {
            line = longer;
        }
    }
    lines.append(line);
    return lines;
}

QStringList NoteWithin(QStringList waitingNote, const QStringList& following) {
    constexpr int KeptLines = WaitingNoteLinesBeforeAddresses + 1;
    while (waitingNote.size() > KeptLines && waitingNote.size() + following.size() > MostNoteLines) {
        waitingNote.removeLast();
    }
    return waitingNote + following;
}

// The addresses and the port's lines are short and stay whole; the ways' sentences are long.
QStringList FittedNote(const WaitingLines& lines, const QFontMetrics& metrics) {
    QStringList following;
    for (const QString& sentence : lines.ways) {
        following += WrappedToWidth(sentence, metrics, NoteArea.width());
    }
    return NoteWithin(lines.waiting, following);
}
