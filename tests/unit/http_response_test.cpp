// SPDX-License-Identifier: MIT
// Tests of the reader of a router's HTTP answers: how each framing ends the body, which answers
// it refuses for their size or their form, and that how the bytes are cut into deliveries
// changes nothing.
#include "protocol/http_response.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The cap of the cases that do not name their own.
constexpr std::size_t Cap = 1000;

struct Case {
    const char* name;
    std::string text;
    // Whether the connection closes after the text.
    bool closed;
    HttpReadState state;
    int status;
    std::string body;
    std::size_t cap = Cap;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

struct Read {
    HttpReadState state;
    int status;
    std::string body;
};

Read ReadIn(const std::vector<std::string>& deliveries, bool closed, std::size_t cap) {
    HttpResponseReader reader;
    reader.cap = cap;
    for (const std::string& delivery : deliveries) ReadHttpResponse(reader, delivery);
    if (closed) FinishHttpResponse(reader);
    const bool whole = reader.state == HttpReadState::Whole;
    return {reader.state, whole ? reader.status : 0, whole ? reader.body : std::string()};
}

void PrintTo(const Read& read, std::ostream* out) {
    *out << "state " << static_cast<int>(read.state) << ", status " << read.status << ", body \""
         << read.body << "\"";
}

bool operator==(const Read& a, const Read& b) {
    return a.state == b.state && a.status == b.status && a.body == b.body;
}

std::string Repeated(char c, std::size_t count) { return std::string(count, c); }

const std::string Ok = "HTTP/1.1 200 OK\r\n";
const std::string Chunked = "Transfer-Encoding: chunked\r\n";

const Case Cases[] = {
    {"Content-Length ends the body; what follows is not read",
     Ok + "Content-Length: 5\r\n\r\nhelloHTTP/1.1 200 OK\r\n", false, HttpReadState::Whole, 200,
     "hello"},
    {"chunks with an extension and a trailer",
     Ok + Chunked + "\r\n5;name=value\r\nhello\r\n6\r\n world\r\n0\r\nExpires: never\r\n\r\n",
     false, HttpReadState::Whole, 200, "hello world"},
    {"a chunk size in capitals with leading zeros",
     Ok + Chunked + "\r\n00A\r\n0123456789\r\n0\r\n\r\n", false, HttpReadState::Whole, 200,
     "0123456789"},
    {"chunks over a Content-Length",
     Ok + "Content-Length: 3\r\n" + Chunked + "\r\n4\r\nfour\r\n0\r\n\r\n", false,
     HttpReadState::Whole, 200, "four"},
    {"a body without length runs to the close", Ok + "Content-Type: text/xml\r\n\r\n<a>1</a>",
     true, HttpReadState::Whole, 200, "<a>1</a>"},
    {"a body without length waits for the close", Ok + "\r\n<a>1</a>", false,
     HttpReadState::Unfinished, 0, ""},
    {"a coding other than chunked last runs to the close",
     Ok + "Transfer-Encoding: chunked, gzip\r\n\r\n5\r\nhello", true, HttpReadState::Whole, 200,
     "5\r\nhello"},
    {"lines ended by LF alone", "HTTP/1.0 200 OK\nContent-Length: 2\n\nok", false,
     HttpReadState::Whole, 200, "ok"},
    {"a status line without a reason", "HTTP/1.1 500\r\nContent-Length: 1\r\n\r\nx", false,
     HttpReadState::Whole, 500, "x"},
    {"an informational answer is passed over",
     "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false,
     HttpReadState::Whole, 200, "ok"},
    {"204 has no body", "HTTP/1.1 204 No Content\r\n\r\nnot a body", false, HttpReadState::Whole,
     204, ""},
    {"a Content-Length repeated alike", Ok + "Content-Length: 2, 2\r\nContent-Length: 2\r\n\r\nok",
     false, HttpReadState::Whole, 200, "ok"},
    {"a body that fills the cap exactly",
     Ok + "Content-Length: 10\r\n\r\n" + Repeated('x', 10), false, HttpReadState::Whole, 200,
     Repeated('x', 10), Ok.size() + 22 + 10},

    {"an answer within the cap, more than the cap after it",
     Ok + "Content-Length: 5\r\n\r\nhello" + Repeated('x', 2000), false, HttpReadState::Whole,
     200, "hello"},

    {"one byte past the cap", Ok + "Content-Length: 10\r\n\r\n" + Repeated('x', 10), false,
     HttpReadState::TooLarge, 0, "", Ok.size() + 22 + 9},
    {"a Content-Length past the cap, before the body comes", Ok + "Content-Length: 1000\r\n\r\n",
     false, HttpReadState::TooLarge, 0, "", 100},
    {"a Content-Length of twenty digits", Ok + "Content-Length: 99999999999999999999\r\n\r\n",
     false, HttpReadState::TooLarge, 0, ""},
    {"a body without length past the cap", Ok + "\r\n" + Repeated('x', 200), false,
     HttpReadState::TooLarge, 0, "", 100},
    {"chunks that add up past the cap",
     Ok + Chunked + "\r\n" + "28\r\n" + Repeated('x', 40) + "\r\n28\r\n" + Repeated('x', 40) +
         "\r\n",
     false, HttpReadState::TooLarge, 0, "", 120},
    {"a chunk size past the cap", Ok + Chunked + "\r\nFFFFFFFFFFFFFFFFFFFF\r\n", false,
     HttpReadState::TooLarge, 0, ""},
    {"head lines that never end", Ok + "Server: " + Repeated('x', 2000), false,
     HttpReadState::TooLarge, 0, ""},

    {"Content-Length cut short by the close", Ok + "Content-Length: 5\r\n\r\nhel", true,
     HttpReadState::Malformed, 0, ""},
    {"chunks cut short by the close", Ok + Chunked + "\r\n5\r\nhello\r\n", true,
     HttpReadState::Malformed, 0, ""},
    {"the head cut short by the close", Ok + "Content-Length: 5\r\n", true,
     HttpReadState::Malformed, 0, ""},
    {"no HTTP at all", "SSH-2.0-OpenSSH_9.2\r\n", false, HttpReadState::Malformed, 0, ""},
    {"HTTP/2's status line", "HTTP/2 200\r\n\r\n", false, HttpReadState::Malformed, 0, ""},
    {"a status of two digits", "HTTP/1.1 20 OK\r\n\r\n", false, HttpReadState::Malformed, 0,
     ""},
    {"switching protocols", "HTTP/1.1 101 Switching Protocols\r\n\r\n", false,
     HttpReadState::Malformed, 0, ""},
    {"differing Content-Lengths", Ok + "Content-Length: 2\r\nContent-Length: 3\r\n\r\nabc",
     false, HttpReadState::Malformed, 0, ""},
    {"a Content-Length that is no number", Ok + "Content-Length: -1\r\n\r\n", false,
     HttpReadState::Malformed, 0, ""},
    {"a folded field line", Ok + "Content-Length: 2\r\n  more\r\n\r\nok", false,
     HttpReadState::Malformed, 0, ""},
    {"a space before a field's colon", Ok + "Content-Length : 2\r\n\r\nok", false,
     HttpReadState::Malformed, 0, ""},
    {"a chunk size that is no number", Ok + Chunked + "\r\nzz\r\n", false,
     HttpReadState::Malformed, 0, ""},
    {"a chunk longer than its size", Ok + Chunked + "\r\n2\r\nabc\r\n0\r\n\r\n", false,
     HttpReadState::Malformed, 0, ""},
};

class HttpResponse : public testing::TestWithParam<Case> {};

// Checks the state, status and body read from the answer in one delivery, a byte at a time, and
// cut in two at every place, each the case's own.
TEST_P(HttpResponse, ReadsAlikeHoweverTheBytesCome) {
    const Case& c = GetParam();
    const Read expected{c.state, c.status, c.body};
    EXPECT_EQ(ReadIn({c.text}, c.closed, c.cap), expected) << "in one delivery";
    std::vector<std::string> bytes;
    for (const char byte : c.text) bytes.emplace_back(1, byte);
    EXPECT_EQ(ReadIn(bytes, c.closed, c.cap), expected) << "a byte at a time";
    for (std::size_t cut = 1; cut < c.text.size(); ++cut) {
        ASSERT_EQ(ReadIn({c.text.substr(0, cut), c.text.substr(cut)}, c.closed, c.cap), expected)
            << "cut after " << cut << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HttpResponse, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c != '\0'; ++c) {
                                 const bool kept = (*c >= 'a' && *c <= 'z') ||
                                                   (*c >= 'A' && *c <= 'Z') ||
                                                   (*c >= '0' && *c <= '9');
                                 if (kept) name += *c;
                             }
                             return name;
                         });

// Checks that a reader whose answer went past the cap holds none of it, and that nothing read
// after an answer is settled changes it.
TEST(HttpResponseReader, LetsGoOfARefusedAnswerAndStaysSettled) {
    HttpResponseReader reader;
    reader.cap = 100;
    EXPECT_EQ(ReadHttpResponse(reader, Ok + "\r\n" + Repeated('x', 50)),
              HttpReadState::Unfinished);
    EXPECT_EQ(ReadHttpResponse(reader, Repeated('x', 50)), HttpReadState::TooLarge);
    EXPECT_TRUE(reader.body.empty());
    EXPECT_TRUE(reader.pending.empty());
    EXPECT_EQ(ReadHttpResponse(reader, "more"), HttpReadState::TooLarge);
    EXPECT_EQ(FinishHttpResponse(reader), HttpReadState::TooLarge);
    EXPECT_LE(reader.received, reader.cap);
}

}  // namespace
