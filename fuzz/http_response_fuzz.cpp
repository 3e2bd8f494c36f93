// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes, as a device on the home network could send them in answer to the host's
// request for a router's description or a control call, to the reader of HTTP answers: the first
// byte says how the rest is cut into deliveries and whether the connection then closes. Checks
// that the reader never takes more than its cap, that a whole answer's body fits in it, that a
// refused answer is let go of, and that the answer read does not depend on the cut.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "protocol/http_response.h"

namespace {

// Small, so that the fuzzer reaches the cap within its inputs.
constexpr std::size_t FuzzCap = 2048;

void Check(bool condition) {
    if (!condition) std::abort();
}

HttpResponseReader ReadCut(std::string_view text, std::size_t piece, bool closed) {
    HttpResponseReader reader;
    reader.cap = FuzzCap;
    while (!text.empty()) {
        ReadHttpResponse(reader, text.substr(0, piece));
        Check(reader.received <= reader.cap);
        text.remove_prefix(std::min(piece, text.size()));
    }
    if (closed) FinishHttpResponse(reader);
    return reader;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = (data[0] & 0x7f) + 1;
    const bool closed = (data[0] & 0x80) != 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const HttpResponseReader cut = ReadCut(text, piece, closed);
    const HttpResponseReader whole = ReadCut(text, text.size() + 1, closed);
    Check(cut.state == whole.state);
    if (cut.state == HttpReadState::Whole) {
        Check(cut.status == whole.status && cut.body == whole.body);
        Check(cut.status >= 200 && cut.status <= 999 && cut.body.size() <= FuzzCap);
    } else if (cut.state != HttpReadState::Unfinished) {
        Check(cut.body.empty() && cut.pending.empty() && whole.body.empty());
    }
    return 0;
}
