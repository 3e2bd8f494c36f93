// SPDX-License-Identifier: MIT
// Builds the texts of the messages that this side sends and parses the texts that arrive.
#include "protocol/messages.h"

#include "core/whole_number.h"

namespace {

std::string Join(std::string_view kind, std::string_view field) {
    std::string text(kind);
    text += FieldSeparator;
    text += field;
    return text;
}

// Field 0 is the kind, field 1 the sender's name.
constexpr std::size_t PaddleTopField = 2, BallTopField = 3, BallLeftField = 4;

std::optional<std::int32_t> ReadNumberField(const std::vector<std::string_view>& fields,
                                            std::size_t index) {
    if (index >= fields.size()) return std::nullopt;
    return ReadWholeNumber(fields[index]);
}

std::optional<Message> ParseMove(const std::vector<std::string_view>& fields) {
    const std::optional<std::int32_t> paddleTop = ReadNumberField(fields, PaddleTopField);
    if (!paddleTop) return std::nullopt;
    return MoveMessage{*paddleTop, ReadNumberField(fields, BallTopField),
                       ReadNumberField(fields, BallLeftField)};
}

}  // namespace

std::vector<std::string_view> SplitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(FieldSeparator, from)) != std::string_view::npos;
         from = at + FieldSeparator.size()) {
        fields.push_back(text.substr(from, at - from));
    }
    fields.push_back(text.substr(from));
    return fields;
}

std::optional<Message> ParseMessage(std::string_view text) {
    const std::vector<std::string_view> fields = SplitFields(text);
    if (fields.size() < 2) return std::nullopt;
    const std::string_view kind = fields[0];
    if (kind == SetupKind) return SetupMessage{std::string(fields[1])};
    if (kind == MoveKind) return ParseMove(fields);
    if (kind == StateKind) return StateMessage{std::string(fields[1])};
    if (kind == EndKind) return EndMessage{};
    return std::nullopt;
}

std::string MakeSetupMessage(std::string_view playerName) { return Join(SetupKind, playerName); }

std::string MakeMoveMessage(std::string_view playerName, std::int32_t paddleTop,
                            std::int32_t ballTop, std::int32_t ballLeft, bool isServer) {
    std::string text = Join(MoveKind, playerName);
    for (const std::int32_t number : {paddleTop, ballTop, ballLeft}) {
        text += FieldSeparator;
        text += std::to_string(number);
    }
    text += FieldSeparator;
    text += isServer ? ServerSenderWord : ClientSenderWord;
    return text;
}

std::string MakeEndMessage(std::string_view playerName) { return Join(EndKind, playerName); }
