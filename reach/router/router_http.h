// SPDX-License-Identifier: MIT
// One HTTP exchange with the router on a TCP socket of our own: the request sent and the answer
// read by a deadline and up to a cap, whatever the router sends or holds back, so that the
// router's thread never waits longer nor holds more than that. Only an address is reached: a URL
// that names a host is not fetched, as the game looks up no names for the router. It blocks: it
// runs on the router's own thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reach/router/exchange_end.h"

// The most bytes that one answer from the router may take, its head and framing included. A real
// router's description is a few KiB to a few tens of KiB (one with many services and devices in
// it), and its control answers are under one; a quarter of a MiB leaves that ample room while
// the router's thread never holds more than twice it (what arrived and the body read from it).
constexpr std::size_t RouterAnswerMostBytes = 256 * 1024;

struct RouterHttpRequest {
    // "GET" or "POST".
    std::string method;
    // The header fields besides Host, Content-Length and Connection, which are always sent.
    std::vector<std::pair<std::string, std::string>> fields;
    std::string body;
};

struct RouterHttpAnswer {
    enum class Outcome {
        // A whole answer came: status and body are set.
        Answered,
        // The URL is no http URL to an address; nothing was sent.
        NotFetched,
        // No connection could be made to the address.
        Unreachable,
        // The deadline passed before the answer was whole.
        OutOfTime,
        // The answer went past RouterAnswerMostBytes.
        TooLarge,
        // What came was no HTTP answer, or was cut short.
        Malformed,
    };
    Outcome outcome = Outcome::NotFetched;
    int status = 0;
    std::string body;
    // This machine's address on the connection, as text: the address the router sees it at.
    std::string localAddress;
    // How many bytes were taken from the router: never more than one past the cap.
    std::size_t received = 0;
};

// Sends the request to the URL's address and path and reads the answer, all by the deadline.
// scopeId names the interface of a link-local IPv6 address whose URL names none.
RouterHttpAnswer ExchangeWithRouter(std::string_view url, const RouterHttpRequest& request,
                                    std::chrono::steady_clock::time_point deadline,
                                    unsigned scopeId = 0);
// The same, ended also as soon as the game lets go.
RouterHttpAnswer ExchangeWithRouter(std::string_view url, const RouterHttpRequest& request,
                                    const ExchangeEnd& end, unsigned scopeId = 0);

// The log's words for how an exchange ended.
const char* RouterHttpOutcomeWords(RouterHttpAnswer::Outcome outcome);
