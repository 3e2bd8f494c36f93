// SPDX-License-Identifier: MIT
// Builds the texts of the messages that this side sends and parses the texts that arrive.
#include "protocol/messages.h"

#include <algorithm>
#include <charconv>

#include "core/whole_number.h"

namespace {

std::string Join(std::string_view kind, std::string_view field) {
    std::string text(kind);
    text += FieldSeparator;
    text += field;
    return text;
}

std::optional<std::int32_t> ReadNumberField(FieldWalk& fields) {
    const std::optional<std::string_view> field = fields.Next();
    if (!field) return std::nullopt;
    return ReadWholeNumber(*field);
}

// The name comes first, then the numbers, read in place in the order they come.
std::optional<Message> ParseMove(FieldWalk& fields) {
    const std::optional<std::int32_t> paddleTop = ReadNumberField(fields);
    if (!paddleTop) return std::nullopt;
    const std::optional<std::int32_t> ballTop = ReadNumberField(fields);
    return MoveMessage{*paddleTop, ballTop, ReadNumberField(fields)};
}

// A 32-bit number takes at most 11 characters with its sign.
constexpr std::size_t MostNumberCharacters = 11;

}  // namespace

std::optional<std::string_view> FieldWalk::Next() {
    if (done) return std::nullopt;
    const std::size_t at = FindFieldSeparator(rest);
    if (at == std::string_view::npos) {
        done = true;
        return rest;
    }
    const std::string_view field = rest.substr(0, at);
    rest.remove_prefix(at + FieldSeparator.size());
    return field;
}

std::vector<std::string_view> SplitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    FieldWalk walk{text};
    while (const std::optional<std::string_view> field = walk.Next()) fields.push_back(*field);
    return fields;
}

std::optional<Message> ParseMessage(std::string_view text) {
    FieldWalk fields{text};
    const std::string_view kind = *fields.Next();
    const std::optional<std::string_view> second = fields.Next();
    if (!second) return std::nullopt;
    if (kind == SetupKind) return SetupMessage{std::string(*second)};
    if (kind == MoveKind) return ParseMove(fields);
    if (kind == StateKind) return StateMessage{std::string(*second)};
    if (kind == EndKind) return EndMessage{};
    return std::nullopt;
}

std::string MakeSetupMessage(std::string_view playerName) { return Join(SetupKind, playerName); }

void WriteMoveMessage(std::string& text, std::string_view playerName, std::int32_t paddleTop,
                      std::int32_t ballTop, std::int32_t ballLeft, bool isServer) {
    // Written through one pointer into room made once, rather than appended piece by piece with
    // a check of the room at each: every tick builds one.
    const std::string_view sender = isServer ? ServerSenderWord : ClientSenderWord;
    text.resize(MoveKind.size() + playerName.size() + sender.size() + 5 * FieldSeparator.size() +
                3 * MostNumberCharacters);
    char* out = text.data();
    auto put = [&out](std::string_view piece) {
        out = std::copy(piece.begin(), piece.end(), out);
    };
    put(MoveKind);
    put(FieldSeparator);
    put(playerName);
    for (const std::int32_t number : {paddleTop, ballTop, ballLeft}) {
        put(FieldSeparator);
        out = std::to_chars(out, out + MostNumberCharacters, number).ptr;
    }
    put(FieldSeparator);
    put(sender);
    text.resize(static_cast<std::size_t>(out - text.data()));
}

std::string MakeMoveMessage(std::string_view playerName, std::int32_t paddleTop,
                            std::int32_t ballTop, std::int32_t ballLeft, bool isServer) {
    std::string text;
    WriteMoveMessage(text, playerName, paddleTop, ballTop, ballLeft, isServer);
    return text;
}

std::string MakeEndMessage(std::string_view playerName) { return Join(EndKind, playerName); }
