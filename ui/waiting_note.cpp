// SPDX-License-Identifier: MIT
// The host's waiting note in its words, and fitted to the field.
#include "ui/waiting_note.h"

#include "ui/ui_texts.h"

// Builds the waiting note as lines of text and fits it to the field: WaitingNote lists the
// addresses under two fixed lines, WrappedToWidth breaks a sentence by the font's measure,
// WaysInFirst orders the parts that follow, and NoteWithin drops late addresses to make room for
// them.
QStringList WaitingNote(std::uint16_t port, const OfferedAddresses& offered) {
    QStringList lines{QString(WaitingOnPortText).arg(port), OthersCanConnectText};
    if (offered.linkLocalOnly) lines.append(OnlyThisNetworkText);
    for (const QHostAddress& address : offered.addresses) lines.append(address.toString());
    if (offered.addresses.isEmpty() && !offered.linkLocalOnly) {
        lines.append(OnlyThisMachineText);
    }
    return lines;
}

QStringList WrappedToWidth(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines;
    QString line;
    for (const QString& word : text.split(' ')) {
        const QString longer = line.isEmpty() ? word : line + ' ' + word;
        // The first word of a line is taken whatever its width, so one too wide leaves no empty
        // line before it.
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            lines.append(line);
            line = word;
        } else {
            line = longer;
        }
    }
    // The last line is still pending here; an empty text gives one empty line.
    lines.append(line);
    return lines;
}

QStringList NoteWithin(QStringList waitingNote, const QStringList& following) {
    constexpr int KeptLines = WaitingNoteLinesBeforeAddresses + 1;
    // Five addresses make 7 lines; with two following, three addresses go, leaving 4 + 2 = 6.
    while (waitingNote.size() > KeptLines && waitingNote.size() + following.size() > MostNoteLines) {
        waitingNote.removeLast();
    }
    return waitingNote + following;
}

QStringList WaysInFirst(const std::vector<FollowingPart>& parts) {
    QStringList lines;
    for (const bool waysIn : {true, false}) {
        for (const FollowingPart& part : parts) {
            if (part.waysIn == waysIn) lines += part.lines;
        }
    }
    return lines;
}
