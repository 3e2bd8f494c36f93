// Reading the byte stream from the other player as messages. TCP keeps no message boundaries:
// one delivery may hold several messages or part of one, so the reader keeps what is unfinished
// until the rest arrives. A message begins with its kind word and the separator. A MOVE or a
// STATE is whole as soon as its last field is; a SETUP or an END, which ends in a name of any
// length, is whole where the next message begins or when the link closes. Where each field ends
// comes from the grammar in messages.h, and each whole message is handed on parsed, its texts
// as UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "messages.h"

// Text that the other side keeps sending without ever finishing a message is dropped beyond this.
constexpr std::size_t MaxUnfinishedBytes = 4096;

struct MessageReader {
    std::string unfinished;
};

// Takes one delivery and gives the messages that it completes, in the order they were sent.
// Text before a kind word is dropped, and so is a whole message that does not parse.
std::vector<Message> ReadMessages(MessageReader& reader, std::string_view delivery);

// The link has closed: gives the SETUP or END that was waiting for the next message, if any. A
// message cut short by the close is dropped.
std::optional<Message> FinishReading(MessageReader& reader);
