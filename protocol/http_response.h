// SPDX-License-Identifier: MIT
// Reading a router's HTTP/1.x answer as its bytes arrive: the status line, the header fields,
// and the body, framed as RFC 9112 says by chunks (Transfer-Encoding ending in "chunked"), by
// Content-Length, or by the close of the connection. The reader never takes more than the cap it
// is given, framing included: an answer that runs on past it is refused however it is framed, and
// one that declares a larger body is refused before its body comes.
//
//   answer      = *( informational ) final
//   final       = status-line *( field-line CRLF ) CRLF [ body ]
//   status-line = "HTTP/1." DIGIT SP 3DIGIT [ SP reason ] CRLF
//   chunked     = *( chunk-size [ ";" extensions ] CRLF chunk-data CRLF ) "0" CRLF *trailer CRLF
//
// An informational answer (1xx but 101) is passed over; 204 and 304 have no body. Lines may end
// in LF alone, as some routers write them. A folded field line, differing Content-Lengths, or a
// chunk size that is not hexadecimal make the answer malformed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class HttpReadState {
    // More is to come.
    Unfinished,
    // The answer is whole: its status and body are read.
    Whole,
    // The answer went, or said it would go, past the cap.
    TooLarge,
    // The bytes are no HTTP answer, or the connection closed before the answer was whole.
    Malformed,
};

struct HttpResponseReader {
    // The most bytes that the whole answer may take; set before the first delivery.
    std::size_t cap = 0;
    HttpReadState state = HttpReadState::Unfinished;
    // The final answer's status code and its body, once whole.
    int status = 0;
    std::string body;

    // Where the reading is: the parts of the answer in the order they come.
    enum class Stage { StatusLine, Fields, LengthBody, CloseBody, ChunkSize, ChunkData, ChunkEnd,
                       Trailers };
    Stage stage = Stage::StatusLine;
    // Every byte taken so far, counted against the cap.
    std::size_t received = 0;
    // The bytes not read yet: at most a line or a piece of a body.
    std::string pending;
    // How far `pending` is known to hold no line end, so that a line that comes a byte at a time
    // is looked through once.
    std::size_t searched = 0;
    // What the fields said of the body's framing.
    std::optional<std::uint64_t> contentLength;
    std::string lastTransferCoding;
    bool transferEncoded = false;
    // The bytes still to come of the body (Content-Length) or of the chunk.
    std::uint64_t left = 0;
};

// Takes one delivery from the connection and says where the answer stands; once it is whole,
// too large or malformed, later deliveries change nothing.
HttpReadState ReadHttpResponse(HttpResponseReader& reader, std::string_view delivery);

// The connection has closed: a body that runs to the close is whole now, anything else that is
// unfinished was cut short.
HttpReadState FinishHttpResponse(HttpResponseReader& reader);
