// SPDX-License-Identifier: MIT
// The HTTP answer read stage by stage over what has arrived, each delivery looked through once,
// against the cap.
#include "protocol/http_response.h"

#include <algorithm>

namespace {

using Stage = HttpResponseReader::Stage;

constexpr int SwitchingProtocols = 101;
constexpr int NoContent = 204;
constexpr int NotModified = 304;
// More hexadecimal digits than this in a chunk size make it larger than any cap.
constexpr std::size_t MostChunkSizeDigits = 15;
// More decimal digits than this in a Content-Length make it larger than any cap.
constexpr std::size_t MostLengthDigits = 18;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// The next whole line from `at`, without its line end; nothing while its end has not arrived.
std::optional<std::string_view> TakeLine(HttpResponseReader& reader, std::size_t& at) {
    const std::size_t end = reader.pending.find('\n', std::max(at, reader.searched));
    if (end == std::string::npos) {
        reader.searched = reader.pending.size();
        return std::nullopt;
    }
    std::string_view line(reader.pending.data() + at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at = end + 1;
    return line;
}

// The status code of a status line; nothing for a line that is none.
std::optional<int> ReadStatusLine(std::string_view line) {
    constexpr std::string_view Version = "HTTP/1.";
    constexpr std::size_t CodeAt = Version.size() + 2;
    if (line.size() < CodeAt + 3 || !line.starts_with(Version) || !IsDigit(line[Version.size()]) ||
        line[Version.size() + 1] != ' ') {
        return std::nullopt;
    }
    if (line.size() > CodeAt + 3 && line[CodeAt + 3] != ' ') return std::nullopt;
    int code = 0;
    for (std::size_t i = CodeAt; i < CodeAt + 3; ++i) {
        if (!IsDigit(line[i])) return std::nullopt;
        code = code * 10 + (line[i] - '0');
    }
    if (code < 100) return std::nullopt;
    return code;
}

// Each item of a field's comma-separated list, trimmed, in turn.
template <typename Each>
bool ForEachItem(std::string_view value, Each each) {
    while (true) {
        const std::size_t comma = value.find(',');
        if (!each(Trim(value.substr(0, comma)))) return false;
        if (comma == std::string_view::npos) return true;
        value.remove_prefix(comma + 1);
    }
}

// Takes in one field line; false for a line that makes the answer malformed.
bool ReadField(HttpResponseReader& reader, std::string_view line) {
    if (IsBlank(line.front())) return false;  // a folded line
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string_view name = line.substr(0, colon);
    if (std::any_of(name.begin(), name.end(), IsBlank)) return false;
    const std::string_view value = Trim(line.substr(colon + 1));
    const std::string lowerName = Lower(name);
    if (lowerName == "content-length") {
        return ForEachItem(value, [&reader](std::string_view item) {
            if (item.empty() || !std::all_of(item.begin(), item.end(), IsDigit)) return false;
            while (item.size() > 1 && item.front() == '0') item.remove_prefix(1);
            std::uint64_t length = UINT64_MAX;
            if (item.size() <= MostLengthDigits) {
                length = 0;
                for (const char digit : item) length = length * 10 + static_cast<unsigned>(digit - '0');
            }
            if (reader.contentLength && *reader.contentLength != length) return false;
            reader.contentLength = length;
            return true;
        });
    }
    if (lowerName == "transfer-encoding") {
        reader.transferEncoded = true;
        ForEachItem(value, [&reader](std::string_view item) {
            const std::string_view coding = Trim(item.substr(0, item.find(';')));
            if (!coding.empty()) reader.lastTransferCoding = Lower(coding);
            return true;
        });
    }
    return true;
}

// The fields have ended at `at`: where the body is, and how it is framed.
HttpReadState BeginBody(HttpResponseReader& reader, std::size_t at) {
    if (reader.status == SwitchingProtocols) return HttpReadState::Malformed;
    if (reader.status < 200) {
        reader.stage = Stage::StatusLine;
        reader.contentLength.reset();
        reader.transferEncoded = false;
        reader.lastTransferCoding.clear();
        return HttpReadState::Unfinished;
    }
    if (reader.status == NoContent || reader.status == NotModified) return HttpReadState::Whole;
    if (reader.transferEncoded) {
        // A body coded otherwise than in chunks at the last runs to the close, as RFC 9112 says.
        reader.stage = reader.lastTransferCoding == "chunked" ? Stage::ChunkSize : Stage::CloseBody;
        return HttpReadState::Unfinished;
    }
    if (!reader.contentLength) {
        reader.stage = Stage::CloseBody;
        return HttpReadState::Unfinished;
    }
    const std::size_t headBytes = reader.received - (reader.pending.size() - at);
    if (*reader.contentLength > reader.cap - headBytes) return HttpReadState::TooLarge;
    if (*reader.contentLength == 0) return HttpReadState::Whole;
    reader.left = *reader.contentLength;
    reader.stage = Stage::LengthBody;
    return HttpReadState::Unfinished;
}

// Moves what has arrived of the body, up to `left`, from `at` into the body.
void TakeBody(HttpResponseReader& reader, std::size_t& at) {
    const std::size_t taken =
        static_cast<std::size_t>(std::min<std::uint64_t>(reader.left, reader.pending.size() - at));
    reader.body.append(reader.pending, at, taken);
    at += taken;
    reader.left -= taken;
}

// Reads a chunk's size line; the chunk's extensions are passed over.
HttpReadState ReadChunkSize(HttpResponseReader& reader, std::string_view line) {
    std::string_view digits = Trim(line.substr(0, line.find(';')));
    if (digits.empty()) return HttpReadState::Malformed;
    if (std::any_of(digits.begin(), digits.end(), [](char c) { return HexValue(c) < 0; })) {
        return HttpReadState::Malformed;
    }
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    if (digits.size() > MostChunkSizeDigits) return HttpReadState::TooLarge;
    std::uint64_t size = 0;
    for (const char digit : digits) size = size * 16 + static_cast<unsigned>(HexValue(digit));
    if (size > reader.cap) return HttpReadState::TooLarge;
    reader.left = size;
    reader.stage = size == 0 ? Stage::Trailers : Stage::ChunkData;
    return HttpReadState::Unfinished;
}

// Reads on from `at` for as long as whole parts have arrived.
HttpReadState Advance(HttpResponseReader& reader, std::size_t& at) {
    while (true) {
        switch (reader.stage) {
            case Stage::StatusLine: {
                const std::optional<std::string_view> line = TakeLine(reader, at);
                if (!line) return HttpReadState::Unfinished;
                if (line->empty()) continue;
                const std::optional<int> status = ReadStatusLine(*line);
                if (!status) return HttpReadState::Malformed;
                reader.status = *status;
                reader.stage = Stage::Fields;
                break;
            }
            case Stage::Fields: {
                const std::optional<std::string_view> line = TakeLine(reader, at);
                if (!line) return HttpReadState::Unfinished;
                if (line->empty()) {
                    const HttpReadState begun = BeginBody(reader, at);
                    if (begun != HttpReadState::Unfinished) return begun;
                } else if (!ReadField(reader, *line)) {
                    return HttpReadState::Malformed;
                }
                break;
            }
            case Stage::LengthBody:
                TakeBody(reader, at);
                return reader.left == 0 ? HttpReadState::Whole : HttpReadState::Unfinished;
            case Stage::CloseBody:
                reader.body.append(reader.pending, at, std::string::npos);
                at = reader.pending.size();
                return HttpReadState::Unfinished;
            case Stage::ChunkSize: {
                const std::optional<std::string_view> line = TakeLine(reader, at);
                if (!line) return HttpReadState::Unfinished;
                const HttpReadState sized = ReadChunkSize(reader, *line);
                if (sized != HttpReadState::Unfinished) return sized;
                break;
            }
            case Stage::ChunkData:
                TakeBody(reader, at);
                if (reader.left != 0) return HttpReadState::Unfinished;
                reader.stage = Stage::ChunkEnd;
                break;
            case Stage::ChunkEnd: {
                const std::optional<std::string_view> line = TakeLine(reader, at);
                if (!line) return HttpReadState::Unfinished;
                if (!line->empty()) return HttpReadState::Malformed;
                reader.stage = Stage::ChunkSize;
                break;
            }
            case Stage::Trailers: {
                const std::optional<std::string_view> line = TakeLine(reader, at);
                if (!line) return HttpReadState::Unfinished;
                if (line->empty()) return HttpReadState::Whole;
                break;
            }
        }
    }
}

// The answer is settled: what is kept of it is let go, all of it unless it is whole.
HttpReadState Settle(HttpResponseReader& reader, HttpReadState state) {
    reader.state = state;
    std::string().swap(reader.pending);
    reader.searched = 0;
    if (state != HttpReadState::Whole) std::string().swap(reader.body);
    return state;
}

}  // namespace

HttpReadState ReadHttpResponse(HttpResponseReader& reader, std::string_view delivery) {
    if (reader.state != HttpReadState::Unfinished) return reader.state;
    // What the cap leaves room for is read first, so that an answer that ends within it is whole
    // however the bytes after it come.
    const std::size_t taken = std::min(delivery.size(), reader.cap - reader.received);
    reader.received += taken;
    reader.pending.append(delivery.substr(0, taken));
    std::size_t at = 0;
    const HttpReadState state = Advance(reader, at);
    if (state != HttpReadState::Unfinished) return Settle(reader, state);
    if (taken < delivery.size()) return Settle(reader, HttpReadState::TooLarge);
    reader.pending.erase(0, at);
    reader.searched = reader.searched > at ? reader.searched - at : 0;
    return state;
}

HttpReadState FinishHttpResponse(HttpResponseReader& reader) {
    if (reader.state != HttpReadState::Unfinished) return reader.state;
    return Settle(reader, reader.stage == Stage::CloseBody ? HttpReadState::Whole
                                                           : HttpReadState::Malformed);
}
