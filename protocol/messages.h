// SPDX-License-Identifier: MIT
// The four messages that the two copies exchange: their grammar, the parse of a received text
// into a Message, and the texts that this side sends.
//
// A message is text, fields joined by the separator and no terminator:
//
//   message = setup | move | state | end
//   setup   = "SETUP" sep name                each side, once the link is up
//   move    = "MOVE" sep name sep number sep number sep number sep sender
//                                             each side, every play tick: the sender's paddle
//                                             top, then the ball's top, then the ball's left
//   state   = "STATE" sep outcome             server, the tick after a point
//   end     = "END" sep name                  the side whose player closes, twice
//   sep     = "_#_"
//   number  = ["-"] digit {digit}             decimal, no leading zeros
//   sender  = "True" | "False"                whether the sender is the server
//   outcome = "YOULOST" | "YOUWON"            who won the point, as seen from the client
//   name    = any text
//
// A received text is read as leniently as the game has always read it: it is split at every
// separator, the first field names the kind and the others are read by their position, so a
// name that holds a separator shifts the fields after it and whatever follows the last field
// that the game reads is ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/field_separator.h"

constexpr std::string_view SetupKind = "SETUP";
constexpr std::string_view MoveKind = "MOVE";
constexpr std::string_view StateKind = "STATE";
constexpr std::string_view EndKind = "END";

constexpr std::string_view ClientWonWord = "YOUWON";
constexpr std::string_view ClientLostWord = "YOULOST";
constexpr std::string_view ServerSenderWord = "True";
constexpr std::string_view ClientSenderWord = "False";

inline constexpr std::string_view SenderWords[] = {ServerSenderWord, ClientSenderWord};
inline constexpr std::string_view OutcomeWords[] = {ClientLostWord, ClientWonWord};

// What a field after the kind holds; it tells the reader of the byte stream where the field ends.
struct FieldForm {
    enum Type { Name, Number, OneOfWords } type;
    std::span<const std::string_view> words{};  // OneOfWords only
};

// The grammar above as data, one entry for each kind.
struct MessageForm {
    std::string_view kind;
    std::span<const FieldForm> fields;
};

inline constexpr FieldForm SetupFields[] = {{FieldForm::Name}};
inline constexpr FieldForm MoveFields[] = {{FieldForm::Name},
                                           {FieldForm::Number},
                                           {FieldForm::Number},
                                           {FieldForm::Number},
                                           {FieldForm::OneOfWords, SenderWords}};
inline constexpr FieldForm StateFields[] = {{FieldForm::OneOfWords, OutcomeWords}};
inline constexpr FieldForm EndFields[] = {{FieldForm::Name}};

inline constexpr MessageForm MessageForms[] = {
    {SetupKind, SetupFields},
    {MoveKind, MoveFields},
    {StateKind, StateFields},
    {EndKind, EndFields},
};

// A received message holds only what the game reads of it.
struct SetupMessage {
    std::string playerName;  // the sender's
    bool operator==(const SetupMessage&) const = default;
};

// The server needs only the paddle; the client needs the ball as well, so the ball's fields may
// be missing or unreadable without losing the paddle.
struct MoveMessage {
    std::int32_t paddleTop = 0;
    std::optional<std::int32_t> ballTop;
    std::optional<std::int32_t> ballLeft;
    bool operator==(const MoveMessage&) const = default;
};

struct StateMessage {
    std::string outcome;  // any text but "YOUWON" is a point for the server
    bool operator==(const StateMessage&) const = default;
};

struct EndMessage {
    bool operator==(const EndMessage&) const = default;
};

using Message = std::variant<SetupMessage, MoveMessage, StateMessage, EndMessage>;

// Walks the fields of a text in place: each call gives the field up to the next "_#_", found from
// the left without overlap, then the one after it; empty fields are kept. The fields point into
// the text.
struct FieldWalk {
    std::string_view rest;
    bool done = false;
    // The next field, or nothing once the last one was given.
    std::optional<std::string_view> Next();
};

// All the fields that FieldWalk gives, at once.
std::vector<std::string_view> SplitFields(std::string_view text);

// Gives nothing for a text with fewer than two fields, of an unknown kind, or for a MOVE whose
// paddle top is missing or no whole number in the 32-bit range, since neither side could use it.
std::optional<Message> ParseMessage(std::string_view text);

// What the server sends after a point, as seen from the client.
constexpr std::string_view ServerWonPointMessage = "STATE_#_YOULOST";
constexpr std::string_view ClientWonPointMessage = "STATE_#_YOUWON";

std::string MakeSetupMessage(std::string_view playerName);
std::string MakeMoveMessage(std::string_view playerName, std::int32_t paddleTop,
                            std::int32_t ballTop, std::int32_t ballLeft, bool isServer);
// As MakeMoveMessage, into a text whose room is kept from tick to tick, so that the MOVE of each
// tick is built without an allocation.
void WriteMoveMessage(std::string& text, std::string_view playerName, std::int32_t paddleTop,
                      std::int32_t ballTop, std::int32_t ballLeft, bool isServer);
std::string MakeEndMessage(std::string_view playerName);
