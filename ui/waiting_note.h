// SPDX-License-Identifier: MIT
// What the field tells the host while it waits for the other player: the port, and the addresses
// of this machine that the other player can type in as the server.
#pragma once

#include <QFontMetrics>
#include <QHostAddress>
#include <QList>
#include <QStringList>
#include <cstdint>

// More would not fit in the field, and the first few are the likely ones.
constexpr int MostAddressesShown = 3;
// The port's line and the line that introduces the addresses.
constexpr int WaitingNoteLinesBeforeAddresses = 2;
// The lines that the field has room for.
constexpr int MostNoteLines = 6;

// The addresses of this machine's network interfaces that are up and running, loopback left out.
QList<QHostAddress> MachineAddresses();

// Of the given addresses, those worth telling another player: IPv4 first, as most players type
// those, then IPv6; link-local IPv6 only when there is nothing else, as it works only on the same
// network segment and needs the interface's name; loopback never; at most MostAddressesShown.
QList<QHostAddress> AddressesForOthers(const QList<QHostAddress>& addresses);

// The note's lines, one address a line; without addresses it says that only a copy of the game
// on this machine can connect.
QStringList WaitingNote(std::uint16_t port, const QList<QHostAddress>& addresses);

// The text in lines no wider than width, broken at spaces; a word wider than that has a line of
// its own.
QStringList WrappedToWidth(const QString& text, const QFontMetrics& metrics, int width);

// The waiting note with the lines that follow it, within MostNoteLines: the last addresses give
// way to them, down to the likeliest one, which stays.
QStringList NoteWithin(QStringList waitingNote, const QStringList& following);
