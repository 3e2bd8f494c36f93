// SPDX-License-Identifier: MIT
// Builds the texts of the messages that this side sends and parses the texts that arrive.
#include "protocol/messages.h"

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

void AppendNumber(std::string& text, std::int32_t number) {
    // A 32-bit number takes at most 11 characters with its sign.
    char digits[11];
    const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), number);
    text.append(digits, static_cast<std::size_t>(end - digits));
}

}  // namespace

std::optional<std::string_view> FieldWalk::Next() {
    if (done) return std::nullopt;
    const std::size_t at = rest.find(FieldSeparator);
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
    text.assign(MoveKind);
    text += FieldSeparator;
    text += playerName;
    for (const std::int32_t number : {paddleTop, ballTop, ballLeft}) {
        text += FieldSeparator;
        AppendNumber(text, number);
    }
    text += FieldSeparator;
    text += isServer ? ServerSenderWord : ClientSenderWord;
}

std::string MakeMoveMessage(std::string_view playerName, std::int32_t paddleTop,
                            std::int32_t ballTop, std::int32_t ballLeft, bool isServer) {
    std::string text;
    WriteMoveMessage(text, playerName, paddleTop, ballTop, ballLeft, isServer);
    return text;
}

std::string MakeEndMessage(std::string_view playerName) { return Join(EndKind, playerName); }
