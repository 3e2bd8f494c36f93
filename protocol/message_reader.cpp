// SPDX-License-Identifier: MIT
// Finding where messages begin and end in the byte stream, and parsing each whole one.
#include "protocol/message_reader.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <utility>
#include <variant>

#include "protocol/wire_text.h"

namespace {

// A kind word and its separator are at most this long ("SETUP_#_").
constexpr std::size_t LongestMessageStart = 8;

constexpr std::size_t npos = std::string_view::npos;

// Compares the few bytes of a kind word or a separator without a call into the library, as a
// flood of messages has each of them compared many times over.
bool BeginsWith(std::string_view text, std::string_view start) {
    if (text.size() < start.size()) return false;
    for (std::size_t i = 0; i < start.size(); ++i) {
        if (text[i] != start[i]) return false;
    }
    return true;
}

struct MessageStart {
    std::size_t at;
    const MessageForm& form;
};

// Where the first message at or after `from` begins: at the first separator whose preceding
// text ends in a kind word. No kind word ends another, so that kind word is the only one.
std::optional<MessageStart> FindMessageStart(std::string_view text, std::size_t from) {
    for (std::size_t sep = text.find(FieldSeparator, from); sep != npos;
         sep = text.find(FieldSeparator, sep + 1)) {
        for (const MessageForm& form : MessageForms) {
            const std::string_view kind = form.kind;
            if (sep >= from + kind.size() && BeginsWith(text.substr(sep - kind.size()), kind)) {
                return MessageStart{sep - kind.size(), form};
            }
        }
    }
    return std::nullopt;
}

// How far a message reaches, seen from its own text.
struct Reach {
    enum { Whole, Cut, UntilNextMessage } how;
    std::size_t end = 0;  // Whole: where the field or the message ends
};

// A field that must be one of a few words: whole once it is one, cut while it could still
// become one, and otherwise a field of unknown length.
Reach ReachOfWord(std::string_view message, std::size_t at,
                  std::span<const std::string_view> words) {
    const std::string_view rest = message.substr(at);
    for (const std::string_view word : words) {
        if (BeginsWith(rest, word)) return {Reach::Whole, at + word.size()};
    }
    for (const std::string_view word : words) {
        if (word.substr(0, rest.size()) == rest) return {Reach::Cut};
    }
    return {Reach::UntilNextMessage};
}

bool IsNumberCharacter(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

// Where a field that is not the last ends, which is where its separator must begin: a number at
// its first character that cannot be part of one, any other field at the next separator.
Reach ReachOfInnerField(std::string_view message, std::size_t at, const FieldForm& field) {
    if (field.type == FieldForm::Number) {
        while (at < message.size() && IsNumberCharacter(message[at])) ++at;
        return {Reach::Whole, at};
    }
    const std::size_t sep = FindFieldSeparator(message, at);
    if (sep == npos) return {Reach::Cut};
    return {Reach::Whole, sep};
}

// The message is read field by field, so a name that ends in a kind word cannot cut it short. A
// last field of fixed words makes the message whole; a last name runs on to the next message.
Reach ReachOf(std::string_view message, const MessageForm& form) {
    std::size_t at = form.kind.size() + FieldSeparator.size();
    const std::span<const FieldForm> inner = form.fields.first(form.fields.size() - 1);
    for (const FieldForm& field : inner) {
        const Reach reach = ReachOfInnerField(message, at, field);
        if (reach.how != Reach::Whole) return reach;
        const std::string_view rest = message.substr(reach.end);
        if (BeginsWith(rest, FieldSeparator)) {
            at = reach.end + FieldSeparator.size();
        } else if (FieldSeparator.substr(0, rest.size()) == rest) {
            return {Reach::Cut};
        } else {
            return {Reach::UntilNextMessage};  // the field is malformed: its end is unknown
        }
    }
    const FieldForm& last = form.fields.back();
    if (last.type == FieldForm::OneOfWords) return ReachOfWord(message, at, last.words);
    return {Reach::UntilNextMessage};
}

// The length of the message at the start of `text`, or nothing while it is not yet whole.
std::optional<std::size_t> WholeLength(std::string_view text, const MessageForm& form) {
    const Reach reach = ReachOf(text, form);
    if (reach.how == Reach::Whole) return reach.end;
    if (reach.how == Reach::Cut) return std::nullopt;
    const std::optional<MessageStart> next =
        FindMessageStart(text, form.kind.size() + FieldSeparator.size());
    if (!next) return std::nullopt;
    return next->at;
}

// The names and the outcome reach the game as UTF-8, whatever the peer sent.
std::optional<Message> ParseReceived(std::string_view wireText) {
    // UTF-8 stays as it is, so it is parsed where it lies.
    if (IsValidUtf8(wireText)) return ParseMessage(wireText);
    return ParseMessage(TextFromWire(wireText));
}

// A name longer than the bound still names the player: its first bytes, cut at a whole
// character, are enough for every readable character that the caption shows.
void TakeShortenedSetup(std::string_view setup, std::vector<Message>& messages) {
    const std::string_view kept = setup.substr(0, MaxUnfinishedBytes);
    if (std::optional<Message> message =
            ParseReceived(kept.substr(0, LengthOfWholeCharacters(kept)))) {
        messages.push_back(std::move(*message));
    }
}

// The MOVE or SETUP that may still be replaced by the next one of its kind, kept as text until
// it is known not to be. Without one to keep, every message is parsed as it is found.
struct LatestMove {
    bool keep = false;
    std::string text;
    std::string_view kind;
};

bool IsReplacedByTheNextOfItsKind(std::string_view kind) {
    return kind == MoveKind || kind == SetupKind;
}

void TakeLatestMove(LatestMove& latest, std::vector<Message>& messages) {
    if (latest.text.empty()) return;
    if (std::optional<Message> message = ParseReceived(latest.text)) {
        messages.push_back(std::move(*message));
    }
    latest.text.clear();
}

// Takes every message that is whole before the end of the buffer. The SETUP handed out at the
// end of the last delivery is handed out again only if its text has changed since.
void TakeWholeMessages(MessageReader& reader, std::vector<Message>& messages, LatestMove& latest) {
    std::string& buffer = reader.unfinished;
    std::size_t taken = 0;
    for (;;) {
        std::string_view rest = std::string_view(buffer).substr(taken);
        const std::optional<MessageStart> start = FindMessageStart(rest, 0);
        if (!start) {
            // Only the end could still become the start of a message.
            if (rest.size() >= LongestMessageStart) {
                taken += rest.size() - (LongestMessageStart - 1);
            }
            break;
        }
        taken += start->at;
        rest.remove_prefix(start->at);
        const MessageForm& form = start->form;
        const std::optional<std::size_t> length = WholeLength(rest, form);
        if (length) {
            if (*length != std::exchange(reader.setupHandedOut, 0)) {
                const std::string_view text = rest.substr(0, *length);
                if (latest.keep && IsReplacedByTheNextOfItsKind(form.kind)) {
                    if (latest.kind != form.kind) TakeLatestMove(latest, messages);
                    latest.text.assign(text);
                    latest.kind = form.kind;
                } else {
                    TakeLatestMove(latest, messages);
                    if (std::optional<Message> message = ParseReceived(text)) {
                        messages.push_back(std::move(*message));
                    }
                }
            }
            taken += *length;
        } else if (rest.size() > MaxUnfinishedBytes) {
            if (form.kind == SetupKind) {
                TakeLatestMove(latest, messages);
                TakeShortenedSetup(rest, messages);
            }
            taken += form.kind.size() + FieldSeparator.size();  // drop it; the rest reads as junk
            reader.setupHandedOut = 0;
        } else {
            break;
        }
    }
    buffer.erase(0, taken);
}

// A SETUP or an END that reaches the end of the delivery is handed out there. The SETUP stays in
// the buffer, since the next delivery may go on with its name; the END is the last word of the
// other side, so nothing needs to wait for what follows it.
void TakeMessageAtTheEnd(MessageReader& reader, std::vector<Message>& messages) {
    const std::string_view rest = reader.unfinished;
    const std::optional<MessageStart> start = FindMessageStart(rest, 0);
    if (!start || ReachOf(rest.substr(start->at), start->form).how != Reach::UntilNextMessage) {
        return;
    }
    const std::string_view kind = start->form.kind;
    if (kind == EndKind) {
        if (std::optional<Message> message = ParseReceived(rest.substr(start->at))) {
            messages.push_back(std::move(*message));
        }
        reader.unfinished.clear();
    } else if (kind == SetupKind) {
        // TakeWholeMessages leaves the buffer beginning at the message.
        const std::size_t length = LengthOfWholeCharacters(rest);
        if (length == reader.setupHandedOut) return;
        if (std::optional<Message> message = ParseReceived(rest.substr(0, length))) {
            messages.push_back(std::move(*message));
        }
        reader.setupHandedOut = length;
    }
}

// Each SETUP replaces the name that the one before it set, so only the last of a delivery counts.
// A delivery without a SETUP, as every one in play is, is left as it is.
void KeepOnlyTheLastSetup(std::vector<Message>& messages) {
    const auto isSetup = [](const Message& message) {
        return std::holds_alternative<SetupMessage>(message);
    };
    const auto lastSetup = std::find_if(messages.rbegin(), messages.rend(), isSetup);
    if (lastSetup == messages.rend()) return;
    const auto kept = std::prev(lastSetup.base());
    messages.erase(std::remove_if(messages.begin(), kept, isSetup), kept);
}

}  // namespace

namespace {

void Read(MessageReader& reader, std::string_view delivery, LatestMove& latest,
          std::vector<Message>& messages) {
    messages.clear();
    // Taken in pieces, so that a huge delivery never makes the reader hold much more than it keeps.
    while (!delivery.empty()) {
        const std::string_view piece = delivery.substr(0, MaxUnfinishedBytes);
        delivery.remove_prefix(piece.size());
        reader.unfinished += piece;
        TakeWholeMessages(reader, messages, latest);
    }
    TakeLatestMove(latest, messages);
    TakeMessageAtTheEnd(reader, messages);
    KeepOnlyTheLastSetup(messages);
}

}  // namespace

std::vector<Message> ReadMessages(MessageReader& reader, std::string_view delivery) {
    LatestMove everyMove;
    std::vector<Message> messages;
    Read(reader, delivery, everyMove, messages);
    return messages;
}

std::vector<Message> ReadLatestMessages(MessageReader& reader, std::string_view delivery) {
    std::vector<Message> messages;
    ReadLatestMessages(reader, delivery, messages);
    return messages;
}

void ReadLatestMessages(MessageReader& reader, std::string_view delivery,
                        std::vector<Message>& messages) {
    LatestMove latest{.keep = true, .text = std::move(reader.latestMove), .kind = {}};
    Read(reader, delivery, latest, messages);
    reader.latestMove = std::move(latest.text);
}

std::optional<Message> FinishReading(MessageReader& reader) {
    const std::string_view rest = reader.unfinished;
    std::optional<Message> last;
    if (const std::optional<MessageStart> start = FindMessageStart(rest, 0)) {
        const std::string_view message = rest.substr(start->at);
        if (ReachOf(message, start->form).how == Reach::UntilNextMessage &&
            message.size() != reader.setupHandedOut) {
            last = ParseReceived(message);
        }
    }
    reader = MessageReader{};
    return last;
}
