// SPDX-License-Identifier: MIT
// The exchange on a non-blocking socket: each wait, for the connection, for room to send and for
// the answer, is a poll that ends by the deadline or once the game lets go, and what arrives goes
// through the HTTP reader with the cap.
#include "reach/router/router_http.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <optional>

#include "protocol/http_response.h"
#include "protocol/http_url.h"

namespace {

using Clock = std::chrono::steady_clock;
using Outcome = RouterHttpAnswer::Outcome;

// How much is taken from the socket at a time.
constexpr std::size_t ReadPieceBytes = 16 * 1024;

// Waits until the socket is ready for `events`; false once the exchange is over. An error on
// the socket counts as ready, so that the call that follows meets it.
bool WaitFor(int socket, short events, const ExchangeEnd& end) {
    while (true) {
        if (end.Over()) return false;
        pollfd watched{.fd = socket, .events = events, .revents = 0};
        const int ready = poll(&watched, 1, end.WaitMs());
        if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
    }
}

class Descriptor {
  public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor() {
        if (descriptor_ >= 0) close(descriptor_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return descriptor_; }

  private:
    int descriptor_;
};

// The URL's host as a socket address; nothing where it is no address: a bracketed host must be
// an IPv6 address and any other an IPv4 one in dotted decimal.
std::optional<sockaddr_storage> SocketAddressOf(const HttpUrl& url, unsigned scopeId) {
    sockaddr_storage address{};
    if (!url.bracketed) {
        auto* ipv4 = reinterpret_cast<sockaddr_in*>(&address);
        if (inet_pton(AF_INET, url.host.c_str(), &ipv4->sin_addr) != 1) return std::nullopt;
        ipv4->sin_family = AF_INET;
        ipv4->sin_port = htons(url.port);
        return address;
    }
    auto* ipv6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (inet_pton(AF_INET6, url.host.c_str(), &ipv6->sin6_addr) != 1) return std::nullopt;
    ipv6->sin6_family = AF_INET6;
    ipv6->sin6_port = htons(url.port);
    if (url.zone.empty()) {
        if (IN6_IS_ADDR_LINKLOCAL(&ipv6->sin6_addr)) ipv6->sin6_scope_id = scopeId;
    } else if (std::all_of(url.zone.begin(), url.zone.end(),
                           [](char c) { return c >= '0' && c <= '9'; })) {
        const char* end = url.zone.data() + url.zone.size();
        const auto [stop, error] = std::from_chars(url.zone.data(), end, ipv6->sin6_scope_id);
        if (error != std::errc() || stop != end) return std::nullopt;
    } else {
        ipv6->sin6_scope_id = if_nametoindex(url.zone.c_str());
        if (ipv6->sin6_scope_id == 0) return std::nullopt;
    }
    return address;
}

socklen_t LengthOf(const sockaddr_storage& address) {
    return address.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
}

std::string RequestText(const HttpUrl& url, const RouterHttpRequest& request) {
    const std::string host = url.bracketed ? "[" + url.host + "]" : url.host;
    std::string text = request.method + " " + url.path + " HTTP/1.1\r\nHost: " + host + ":" +
                       std::to_string(url.port) + "\r\n";
    for (const auto& [name, value] : request.fields) text += name + ": " + value + "\r\n";
    if (!request.body.empty() || request.method != "GET") {
        text += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
    }
    // One answer is all that is asked on a connection, so the router need not keep it open.
    text += "Connection: close\r\n\r\n";
    return text + request.body;
}

std::string AddressText(const sockaddr_storage& address) {
    std::array<char, INET6_ADDRSTRLEN> text{};
    const void* bytes = address.ss_family == AF_INET
                            ? static_cast<const void*>(
                                  &reinterpret_cast<const sockaddr_in*>(&address)->sin_addr)
                            : static_cast<const void*>(
                                  &reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr);
    if (inet_ntop(address.ss_family, bytes, text.data(), text.size()) == nullptr) return {};
    return text.data();
}

// Connects by the deadline; Answered stands for connected.
Outcome Connect(int socket, const sockaddr_storage& to, const ExchangeEnd& end) {
    if (connect(socket, reinterpret_cast<const sockaddr*>(&to), LengthOf(to)) == 0) {
        return Outcome::Answered;
    }
    if (errno != EINPROGRESS) return Outcome::Unreachable;
    if (!WaitFor(socket, POLLOUT, end)) return Outcome::OutOfTime;
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        return Outcome::Unreachable;
    }
    return Outcome::Answered;
}

// Sends the whole text by the deadline; Answered stands for sent.
Outcome Send(int socket, std::string_view text, const ExchangeEnd& end) {
    while (!text.empty()) {
        const ssize_t sent = send(socket, text.data(), text.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            text.remove_prefix(static_cast<std::size_t>(sent));
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(socket, POLLOUT, end)) return Outcome::OutOfTime;
        } else if (sent < 0 && errno != EINTR) {
            return Outcome::Unreachable;
        }
    }
    return Outcome::Answered;
}

// Reads the answer into `answer` by the deadline.
Outcome Receive(int socket, const ExchangeEnd& end, RouterHttpAnswer& answer) {
    HttpResponseReader reader;
    reader.cap = RouterAnswerMostBytes;
    std::array<char, ReadPieceBytes> piece{};
    HttpReadState state = HttpReadState::Unfinished;
    while (state == HttpReadState::Unfinished) {
        // A router that keeps a little coming never lets a read wait: the deadline is looked at
        // here as well.
        if (end.Over()) return Outcome::OutOfTime;
        // No more is taken than the cap leaves room for, and a byte to see that the answer runs
        // past it.
        const std::size_t room = std::min(piece.size(), RouterAnswerMostBytes - reader.received + 1);
        const ssize_t got = recv(socket, piece.data(), room, 0);
        if (got > 0) {
            answer.received += static_cast<std::size_t>(got);
            state = ReadHttpResponse(reader,
                                     std::string_view(piece.data(), static_cast<std::size_t>(got)));
        } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(socket, POLLIN, end)) return Outcome::OutOfTime;
        } else if (got == 0 || errno != EINTR) {
            // A reset after the answer ends it as a close does.
            state = FinishHttpResponse(reader);
        }
    }
    switch (state) {
        case HttpReadState::Whole:
            answer.status = reader.status;
            answer.body = std::move(reader.body);
            return Outcome::Answered;
        case HttpReadState::TooLarge:
            return Outcome::TooLarge;
        case HttpReadState::Malformed:
        case HttpReadState::Unfinished:
            break;
    }
    return Outcome::Malformed;
}

}  // namespace

RouterHttpAnswer ExchangeWithRouter(std::string_view url, const RouterHttpRequest& request,
                                    Clock::time_point deadline, unsigned scopeId) {
    return ExchangeWithRouter(url, request, ExchangeEnd{deadline, {}}, scopeId);
}

RouterHttpAnswer ExchangeWithRouter(std::string_view url, const RouterHttpRequest& request,
                                    const ExchangeEnd& end, unsigned scopeId) {
    RouterHttpAnswer answer;
    const std::optional<HttpUrl> parts = SplitHttpUrl(url);
    if (!parts) return answer;
    const std::optional<sockaddr_storage> to = SocketAddressOf(*parts, scopeId);
    if (!to) return answer;
    const Descriptor socket(::socket(to->ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    answer.outcome = Outcome::Unreachable;
    if (socket.get() < 0) return answer;
    answer.outcome = Connect(socket.get(), *to, end);
    if (answer.outcome != Outcome::Answered) return answer;
    sockaddr_storage local{};
    socklen_t localLength = sizeof local;
    if (getsockname(socket.get(), reinterpret_cast<sockaddr*>(&local), &localLength) == 0) {
        answer.localAddress = AddressText(local);
    }
    answer.outcome = Send(socket.get(), RequestText(*parts, request), end);
    if (answer.outcome != Outcome::Answered) return answer;
    answer.outcome = Receive(socket.get(), end, answer);
    return answer;
}

const char* RouterHttpOutcomeWords(RouterHttpAnswer::Outcome outcome) {
    switch (outcome) {
        case Outcome::Answered:
            return "answered";
        case Outcome::NotFetched:
            return "not fetched, as it names no address";
        case Outcome::Unreachable:
            return "unreachable";
        case Outcome::OutOfTime:
            return "out of time";
        case Outcome::TooLarge:
            return "refused, as it ran past the cap";
        case Outcome::Malformed:
            break;
    }
    return "malformed or cut short";
}
