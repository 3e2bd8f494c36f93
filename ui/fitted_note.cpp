// SPDX-License-Identifier: MIT
// The waiting note wrapped whole and put in pages within the field's note area.
#include "ui/fitted_note.h"

#include <algorithm>

#include "ui/field_layout.h"

namespace {

// A piece of a line and whether a space stands before it when it follows another on one line.
struct Piece {
    QString text;
    bool afterSpace;
};

// The word in pieces that end just after each colon or dot; an address's pieces join back to it.
QStringList AtSeparators(const QString& word) {
    QStringList pieces;
    QString piece;
    for (const QChar c : word) {
        piece += c;
        if (c == ':' || c == '.') {
            pieces.append(piece);
            piece.clear();
        }
    }
    if (!piece.isEmpty()) pieces.append(piece);
    return pieces;
}

// A piece with nothing to part it, as wide as the width allows at a time, never between the two
// halves of a character outside the basic plane.
QStringList AtCharacters(const QString& piece, const QFontMetrics& metrics, int width) {
    QStringList parts;
    QString part;
    for (qsizetype i = 0; i < piece.size(); ++i) {
        QString next = piece.mid(i, piece.at(i).isHighSurrogate() ? 2 : 1);
        if (next.size() == 2) ++i;
        if (!part.isEmpty() && metrics.horizontalAdvance(part + next) > width) {
            parts.append(part);
            part.clear();
        }
        part += next;
    }
    if (!part.isEmpty()) parts.append(part);
    return parts;
}

std::vector<Piece> PiecesOf(const QString& text, const QFontMetrics& metrics, int width) {
    std::vector<Piece> pieces;
    for (const QString& word : text.split(' ')) {
        if (metrics.horizontalAdvance(word) <= width) {
            pieces.push_back({word, true});
            continue;
        }
        bool first = true;
        for (const QString& separated : AtSeparators(word)) {
            const QStringList parts = metrics.horizontalAdvance(separated) <= width
                                          ? QStringList{separated}
                                          : AtCharacters(separated, metrics, width);
            for (const QString& part : parts) {
                pieces.push_back({part, first});
                first = false;
            }
        }
    }
    return pieces;
}

}  // namespace

QStringList WrappedToWidth(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines;
    QString line;
    for (const Piece& piece : PiecesOf(text, metrics, width)) {
        const QString longer = line.isEmpty()     ? piece.text
                               : piece.afterSpace ? line + ' ' + piece.text
                                                  : line + piece.text;
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            lines.append(line);
            line = piece.text;
        } else {
            line = longer;
        }
    }
    lines.append(line);
    return lines;
}

int NoteLinesPerPage(const QFontMetrics& metrics) {
    // Lines are a line spacing apart and the last one needs only its own height.
    const int spacing = std::max(1, metrics.lineSpacing());
    return std::max(1, (NoteArea.height() - metrics.height()) / spacing + 1);
}

std::vector<QStringList> NotePages(const WaitingLines& lines, const QFontMetrics& metrics,
                                   const QString& notice) {
    std::vector<QStringList> blocks;
    for (const QString& sentence : lines.waiting + lines.ways) {
        blocks.push_back(WrappedToWidth(sentence, metrics, NoteArea.width()));
    }
    const int perPage = NoteLinesPerPage(metrics);
    // The line that introduces the addresses reads as nothing on a page without them: in a font
    // so large that a page cannot hold it and the first address, it is left out, and the
    // addresses below the port's line say enough.
    constexpr std::size_t Introduction = 1;
    if (static_cast<std::size_t>(lines.waiting.size()) > Introduction + 1) {
        if (blocks[Introduction].size() + blocks[Introduction + 1].size() <= perPage) {
            blocks[Introduction] += blocks[Introduction + 1];
        } else {
            blocks[Introduction] = blocks[Introduction + 1];
        }
        blocks.erase(blocks.begin() + Introduction + 1);
    }
    if (!notice.isEmpty())
        blocks.insert(blocks.begin(), WrappedToWidth(notice, metrics, NoteArea.width()));
    std::vector<QStringList> pages(1);
    for (const QStringList& block : blocks) {
        const qsizetype room = perPage - pages.back().size();
        if (block.size() > room && block.size() <= perPage && !pages.back().isEmpty()) {
            pages.emplace_back();
        }
        for (const QString& line : block) {
            if (pages.back().size() == perPage) pages.emplace_back();
            pages.back().append(line);
        }
    }
    return pages;
}
