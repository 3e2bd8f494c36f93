// SPDX-License-Identifier: MIT
// What the field tells the host while it waits for the other player: the port, and the addresses
// of this machine that the other player can type in as the server.
#pragma once

#include <QFontMetrics>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "reach/offered_addresses.h"

// The port's line and the line that introduces the addresses.
constexpr int WaitingNoteLinesBeforeAddresses = 2;
// The lines that the field has room for.
constexpr int MostNoteLines = 6;

// The note's lines, one address a line; without addresses it says that only a copy of the game
// on this machine can connect, and with link-local ones only, that only this network's can.
QStringList WaitingNote(std::uint16_t port, const OfferedAddresses& offered);

// The text in lines no wider than width, broken at spaces; a word wider than that has a line of
// its own.
QStringList WrappedToWidth(const QString& text, const QFontMetrics& metrics, int width);

// The waiting note with the lines that follow it, within MostNoteLines: the last addresses give
// way to them, down to the likeliest one, which stays.
QStringList NoteWithin(QStringList waitingNote, const QStringList& following);

// A part of what follows the waiting note (the beacon's line, the router's, the relay's), and
// whether it gives the other player a way in: an address and a port to type.
struct FollowingPart {
    QStringList lines;
    bool waysIn = false;
};

// The parts' lines, those that give a way in before those that say why one is missing or what is
// being asked, each kind in the parts' order: the field shows the first MostNoteLines lines, and
// a way in matters most.
QStringList WaysInFirst(const std::vector<FollowingPart>& parts);
