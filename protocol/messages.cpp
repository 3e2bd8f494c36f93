// Builds the texts of the messages that this side sends.
#include "messages.h"

namespace {

std::string Join(std::string_view kind, std::string_view field) {
    std::string text(kind);
    text += FieldSeparator;
    text += field;
    return text;
}

}  // namespace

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
