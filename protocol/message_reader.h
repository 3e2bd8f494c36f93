// SPDX-License-Identifier: MIT
// Reading the byte stream from the other player as messages. TCP keeps no message boundaries:
// one delivery may hold several messages or part of one, so the reader keeps what is unfinished
// until the rest arrives. A message begins with its kind word and the separator. A MOVE or a
// STATE is whole as soon as its last field is. A SETUP or an END ends in a name of any length,
// so it is whole where the next message begins, and also where a delivery ends: the other side
// sends each message in one piece, so a name that reaches the end of a delivery has mostly
// arrived in full. Where each field ends comes from the grammar in messages.h, and each whole
// message is handed on parsed, its texts as UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/messages.h"

// Text that the other side keeps sending without ever finishing a message is dropped beyond this;
// a SETUP whose name runs on past it is given with the name as far as this, which is far more
// than the caption shows, and the rest of the name is dropped up to the next message.
constexpr std::size_t MaxUnfinishedBytes = 4096;

struct MessageReader {
    std::string unfinished;
    // How much of the SETUP that `unfinished` begins with was handed out at the end of the last
    // delivery; 0 when none was.
    std::size_t setupHandedOut = 0;
    // Room for the MOVE that ReadLatestMessages holds back while the next may replace it; empty
    // between deliveries.
    std::string latestMove;
};

// Takes one delivery and gives the messages that it completes, in the order they were sent.
// Text before a kind word is dropped, and so is a whole message that does not parse. A SETUP at
// the end of the delivery is given with its name as far as it goes, and given again, with the
// longer name, if the next delivery goes on with the name. An END at the end of the delivery is
// given at once, and what follows it is read as new text. Of the SETUPs given, only the last
// remains, since each one replaces the name that the one before it set.
std::vector<Message> ReadMessages(MessageReader& reader, std::string_view delivery);

// As ReadMessages, but of MOVEs that follow one another directly only the last is parsed and
// given, since each one replaces the paddle and the ball that the one before it set, and so of
// SETUPs, each of which replaces the name: a flood of them costs a search for where each ends,
// not a parse of each. Should that last one not parse, the run gives none; the next MOVE, a tick
// later, sets the paddle again.
std::vector<Message> ReadLatestMessages(MessageReader& reader, std::string_view delivery);
// As ReadLatestMessages, into `messages`, which it empties first and whose room is kept from
// delivery to delivery, so that reading in play allocates nothing.
void ReadLatestMessages(MessageReader& reader, std::string_view delivery,
                        std::vector<Message>& messages);

// The link has closed: gives the SETUP that was still waiting for the rest of a character of its
// name, if any. A message cut short by the close is dropped.
std::optional<Message> FinishReading(MessageReader& reader);
