// SPDX-License-Identifier: MIT
// What the host's waiting field says, made from the ways in found: the port, this machine's
// addresses, and a sentence for each other way, in the order the field shows them; the field's
// painting fits them to its width and height.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "reach/way_in.h"

// The waiting field's sentences, in the order shown, before they are fitted to the field.
struct WaitingLines {
    // The port's line, the line that introduces this machine's addresses, and those addresses
    // or what stands for them; the later addresses give way to the lines below them when the
    // field is short of room.
    QStringList waiting{};
    // A sentence for each of the other ways found, those that give an address to type first.
    QStringList ways{};
    // What the other player types in to reach this game, one way a line: this machine's
    // addresses with the port, then the other ways' sentences that give an address and a port.
    QStringList waysIn{};

    bool empty() const { return waiting.isEmpty() && ways.isEmpty(); }
    bool operator==(const WaitingLines&) const = default;
};

// The sentence that tells of one way in to the game waiting on this port; empty for a way that
// has nothing to tell.
QString WayInLine(const WayIn& way, std::uint16_t port);

// The waiting field's sentences for the game waiting on this port with these ways in found.
// Of the ways other than this machine's, those that give the other player an address and a port
// to type come before those that say why one is missing or what is being asked, each kind in
// WayIn::Kind's order: the field shows only its first few lines, and a way in matters most.
WaitingLines WaitingLinesOf(std::uint16_t port, const std::vector<WayIn>& found);

// What a screen reader reads of the waiting field, and its tooltip: the whole note, every page of
// it, read as one text.
QString WaitingDescription(const WaitingLines& lines);
