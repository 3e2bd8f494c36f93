// Finding where messages begin and end in the byte stream.
#include "message_reader.h"

#include <array>
#include <initializer_list>

#include "messages.h"

namespace {

constexpr std::array<std::string_view, 4> Kinds{SetupKind, MoveKind, StateKind, EndKind};

// A kind word and its separator are at most this long ("SETUP_#_").
constexpr std::size_t LongestMessageStart = 8;

constexpr std::size_t npos = std::string_view::npos;

// Where the first message at or after `from` begins: at the first separator whose preceding
// text ends in a kind word. No kind word ends another, so that kind word is the only one.
std::size_t FindMessageStart(std::string_view text, std::size_t from) {
    for (std::size_t sep = text.find(FieldSeparator, from); sep != npos;
         sep = text.find(FieldSeparator, sep + 1)) {
        for (const std::string_view kind : Kinds) {
            if (sep >= from + kind.size() && text.substr(sep - kind.size(), kind.size()) == kind) {
                return sep - kind.size();
            }
        }
    }
    return npos;
}

std::string_view KindAtStart(std::string_view message) {
    for (const std::string_view kind : Kinds) {
        if (message.substr(0, kind.size()) == kind &&
            message.substr(kind.size(), FieldSeparator.size()) == FieldSeparator) {
            return kind;
        }
    }
    return {};
}

// How far a message reaches, seen from its own text.
struct Reach {
    enum { Whole, Cut, UntilNextMessage } how;
    std::size_t end = 0;  // Whole: the length of the message
};

// A last field that must be one of a few words: whole once it is one, cut while it could still
// become one, and otherwise a field of unknown length.
Reach ReachOfClosingWord(std::string_view message, std::size_t at,
                         std::initializer_list<std::string_view> words) {
    const std::string_view rest = message.substr(at);
    for (const std::string_view word : words) {
        if (rest.substr(0, word.size()) == word) return {Reach::Whole, at + word.size()};
    }
    for (const std::string_view word : words) {
        if (word.substr(0, rest.size()) == rest) return {Reach::Cut};
    }
    return {Reach::UntilNextMessage};
}

bool IsNumberCharacter(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

// A MOVE is read field by field, so a name that ends in a kind word cannot cut it short.
Reach ReachOfMove(std::string_view message, std::size_t at) {
    const std::size_t nameEnd = message.find(FieldSeparator, at);
    if (nameEnd == npos) return {Reach::Cut};
    at = nameEnd + FieldSeparator.size();
    for (int number = 0; number < 3; ++number) {
        while (at < message.size() && IsNumberCharacter(message[at])) ++at;
        const std::string_view rest = message.substr(at);
        if (rest.substr(0, FieldSeparator.size()) == FieldSeparator) {
            at += FieldSeparator.size();
        } else if (FieldSeparator.substr(0, rest.size()) == rest) {
            return {Reach::Cut};
        } else {
            return {Reach::UntilNextMessage};  // not a number: the message cannot be read
        }
    }
    return ReachOfClosingWord(message, at, {ServerSenderWord, ClientSenderWord});
}

Reach ReachOf(std::string_view message, std::string_view kind) {
    const std::size_t bodyStart = kind.size() + FieldSeparator.size();
    if (kind == MoveKind) return ReachOfMove(message, bodyStart);
    if (kind == StateKind) {
        return ReachOfClosingWord(message, bodyStart, {ClientLostWord, ClientWonWord});
    }
    return {Reach::UntilNextMessage};
}

// The length of the message at the start of `text`, or nothing while it is not yet whole.
std::optional<std::size_t> WholeLength(std::string_view text, std::string_view kind) {
    const Reach reach = ReachOf(text, kind);
    if (reach.how == Reach::Whole) return reach.end;
    if (reach.how == Reach::Cut) return std::nullopt;
    const std::size_t next = FindMessageStart(text, kind.size() + FieldSeparator.size());
    if (next == npos) return std::nullopt;
    return next;
}

void TakeWholeMessages(std::string& buffer, std::vector<std::string>& messages) {
    std::size_t taken = 0;
    for (;;) {
        std::string_view rest = std::string_view(buffer).substr(taken);
        const std::size_t start = FindMessageStart(rest, 0);
        if (start == npos) {
            // Only the end could still become the start of a message.
            if (rest.size() >= LongestMessageStart) {
                taken += rest.size() - (LongestMessageStart - 1);
            }
            break;
        }
        taken += start;
        rest.remove_prefix(start);
        const std::string_view kind = KindAtStart(rest);
        const std::optional<std::size_t> length = WholeLength(rest, kind);
        if (length) {
            messages.emplace_back(rest.substr(0, *length));
            taken += *length;
        } else if (rest.size() > MaxUnfinishedBytes) {
            taken += kind.size() + FieldSeparator.size();  // drop it; the rest reads as junk
        } else {
            break;
        }
    }
    buffer.erase(0, taken);
}

}  // namespace

std::vector<std::string> ReadMessages(MessageReader& reader, std::string_view delivery) {
    std::vector<std::string> messages;
    // Taken in pieces, so that a huge delivery never makes the reader hold much more than it keeps.
    while (!delivery.empty()) {
        const std::string_view piece = delivery.substr(0, MaxUnfinishedBytes);
        delivery.remove_prefix(piece.size());
        reader.unfinished += piece;
        TakeWholeMessages(reader.unfinished, messages);
    }
    return messages;
}

std::optional<std::string> FinishReading(MessageReader& reader) {
    const std::string_view rest = reader.unfinished;
    std::optional<std::string> last;
    const std::size_t start = FindMessageStart(rest, 0);
    if (start != npos) {
        const std::string_view message = rest.substr(start);
        if (ReachOf(message, KindAtStart(message)).how == Reach::UntilNextMessage) {
            last.emplace(message);
        }
    }
    reader.unfinished.clear();
    return last;
}
