// SPDX-License-Identifier: MIT
// Tests of the HTTP exchange with the router, against a router of the test's own on loopback that
// answers as a script says: each framing read whole, an answer that never ends refused at the
// cap, one that trickles or never comes given up at the deadline, a URL that names a host never
// fetched, and the request as the router receives it.
#include "reach/router/router_http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using Outcome = RouterHttpAnswer::Outcome;

// Ample for an answer over loopback on a busy machine.
constexpr milliseconds AnswerBound{3000};
// Short, so that the cases that run out of time end quickly.
constexpr milliseconds ShortBound{300};
// How long past its deadline an exchange may take to end, however busy the machine is.
constexpr milliseconds EndSlack{1500};
// The scripted router's longest life, so that a fault in the exchange never leaves it running.
constexpr milliseconds RouterLife{10000};
// The pause between the pieces of a trickled answer.
constexpr milliseconds TricklePause{20};
// How far the peak memory may rise while an endless answer is read.
constexpr long PeakRiseBoundKiB = 16 * 1024;

// What the scripted router does once it has read the request.
enum class Script {
    // Content-Length, in one piece.
    Whole,
    // Three chunks, each sent on its own.
    Chunks,
    // No length: the body ends with the connection.
    ToTheClose,
    // No length, and the body goes on until the other side hangs up.
    EndlessToTheClose,
    // Chunk after chunk until the other side hangs up.
    EndlessChunks,
    // A Content-Length of a MiB, and the body never sent.
    LengthPastTheCap,
    // The head, then a byte of the body every TricklePause, without end.
    Trickle,
    // Nothing at all.
    Silent,
    // A line that is no HTTP, then the close.
    NotHttp,
};

}  // namespace

void PrintTo(Outcome outcome, std::ostream* out) { *out << RouterHttpOutcomeWords(outcome); }

namespace {

bool SendAll(int socket, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t now = send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (now <= 0) return false;
        sent += static_cast<std::size_t>(now);
    }
    return true;
}

long PeakMemoryKiB() {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == "VmHWM:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
    }
    return 0;
}

// A router of the test's own: one connection on loopback, answered as the script says.
class ScriptedRouter {
  public:
    ScriptedRouter(Script script, int family) : script_(script) {
        listener_ = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_storage address{};
        socklen_t length = 0;
        if (family == AF_INET) {
            auto* ipv4 = reinterpret_cast<sockaddr_in*>(&address);
            ipv4->sin_family = AF_INET;
            ipv4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof *ipv4;
        } else {
            auto* ipv6 = reinterpret_cast<sockaddr_in6*>(&address);
            ipv6->sin6_family = AF_INET6;
            ipv6->sin6_addr = in6addr_loopback;
            length = sizeof *ipv6;
        }
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener_, 1) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                        : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
        serving_ = std::thread([this] { Serve(); });
    }
    ~ScriptedRouter() {
        stopping_ = true;
        if (serving_.joinable()) serving_.join();
        if (listener_ >= 0) close(listener_);
    }
    ScriptedRouter(const ScriptedRouter&) = delete;
    ScriptedRouter& operator=(const ScriptedRouter&) = delete;

    std::uint16_t Port() const { return port_; }
    bool Connected() const { return connected_; }
    std::string Request() {
        std::lock_guard<std::mutex> held(lock_);
        return request_;
    }

  private:
    bool GoOn(Clock::time_point end) const { return !stopping_ && Clock::now() < end; }

    // Waits, a little at a time, until the socket can be read; false when the router is to stop.
    bool Readable(int socket, Clock::time_point end) const {
        while (GoOn(end)) {
            pollfd watched{.fd = socket, .events = POLLIN, .revents = 0};
            if (poll(&watched, 1, 10) > 0) return true;
        }
        return false;
    }

    void Serve() {
        const Clock::time_point end = Clock::now() + RouterLife;
        if (!Readable(listener_, end)) return;
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) return;
        connected_ = true;
        ReadRequest(connection, end);
        Answer(connection, end);
        close(connection);
    }

    // Reads the head and as much body as its Content-Length says.
    void ReadRequest(int connection, Clock::time_point end) {
        std::string received;
        while (Readable(connection, end)) {
            char piece[4096];
            const ssize_t got = recv(connection, piece, sizeof piece, 0);
            if (got <= 0) break;
            received.append(piece, static_cast<std::size_t>(got));
            const std::size_t headEnd = received.find("\r\n\r\n");
            if (headEnd == std::string::npos) continue;
            const std::size_t length = received.find("Content-Length: ");
            const std::size_t body =
                length == std::string::npos ? 0 : std::stoul(received.substr(length + 16));
            if (received.size() >= headEnd + 4 + body) break;
        }
        std::lock_guard<std::mutex> held(lock_);
        request_ = received;
    }

    void Answer(int connection, Clock::time_point end) {
        const std::string ok = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n";
        const std::string piece(60000, '1');
        switch (script_) {
            case Script::Whole:
                SendAll(connection, ok + "Content-Length: 5\r\n\r\nhello");
                break;
            case Script::Chunks:
                for (const char* part : {"Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n",
                                         "1;x=y\r\n \r\n", "5\r\nworld\r\n0\r\n\r\n"}) {
                    if (!SendAll(connection, (part[0] == 'T' ? ok : "") + part)) break;
                    std::this_thread::sleep_for(TricklePause);
                }
                break;
            case Script::ToTheClose:
                SendAll(connection, ok + "\r\n<a>");
                std::this_thread::sleep_for(TricklePause);
                SendAll(connection, "1</a>");
                break;
            case Script::EndlessToTheClose:
                if (!SendAll(connection, ok + "\r\n")) break;
                while (GoOn(end) && SendAll(connection, piece)) {}
                break;
            case Script::EndlessChunks: {
                if (!SendAll(connection, ok + "Transfer-Encoding: chunked\r\n\r\n")) break;
                const std::string chunk = "ea60\r\n" + piece + "\r\n";
                while (GoOn(end) && SendAll(connection, chunk)) {}
                break;
            }
            case Script::LengthPastTheCap:
                SendAll(connection, ok + "Content-Length: 1048576\r\n\r\n");
                while (Readable(connection, end)) {
                    char byte = 0;
                    if (recv(connection, &byte, 1, 0) <= 0) break;
                }
                break;
            case Script::Trickle:
                if (!SendAll(connection, ok + "Content-Length: 100000\r\n\r\n")) break;
                while (GoOn(end) && SendAll(connection, "1")) {
                    std::this_thread::sleep_for(TricklePause);
                }
                break;
            case Script::Silent:
                while (Readable(connection, end)) {
                    char byte = 0;
                    if (recv(connection, &byte, 1, 0) <= 0) break;
                }
                break;
            case Script::NotHttp:
                SendAll(connection, "SSH-2.0-OpenSSH_9.2\r\n");
                break;
        }
    }

    Script script_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread serving_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> connected_{false};
    std::mutex lock_;
    std::string request_;
};

struct Case {
    const char* name;
    Script script;
    milliseconds bound;
    Outcome outcome;
    int status;
    std::string body;
};

const Case Cases[] = {
    {"Content-Length", Script::Whole, AnswerBound, Outcome::Answered, 200, "hello"},
    {"chunks sent apart", Script::Chunks, AnswerBound, Outcome::Answered, 200, "hello world"},
    {"a body to the close", Script::ToTheClose, AnswerBound, Outcome::Answered, 200, "<a>1</a>"},
    {"an endless body to the close", Script::EndlessToTheClose, AnswerBound, Outcome::TooLarge, 0,
     ""},
    {"endless chunks", Script::EndlessChunks, AnswerBound, Outcome::TooLarge, 0, ""},
    {"a Content-Length past the cap", Script::LengthPastTheCap, AnswerBound, Outcome::TooLarge, 0,
     ""},
    {"a trickle past the deadline", Script::Trickle, ShortBound, Outcome::OutOfTime, 0, ""},
    {"no answer", Script::Silent, ShortBound, Outcome::OutOfTime, 0, ""},
    {"no HTTP", Script::NotHttp, AnswerBound, Outcome::Malformed, 0, ""},
};

// Checks each script's outcome, status and body over IPv4 loopback, that no exchange takes more
// than one byte past the cap nor ends much after its deadline, and that reading the endless
// answers leaves the peak memory where it was, give or take a few MiB.
TEST(RouterHttp, EndsEachAnswerByTheCapOrTheDeadline) {
    for (const Case& c : Cases) {
        ScriptedRouter router(c.script, AF_INET);
        ASSERT_NE(router.Port(), 0) << c.name;
        const long peakBefore = PeakMemoryKiB();
        const Clock::time_point began = Clock::now();
        const RouterHttpAnswer answer = ExchangeWithRouter(
            "http://127.0.0.1:" + std::to_string(router.Port()) + "/rootDesc.xml",
            RouterHttpRequest{"GET", {}, {}}, began + c.bound);
        const auto took = Clock::now() - began;
        EXPECT_EQ(answer.outcome, c.outcome) << c.name;
        EXPECT_EQ(answer.status, c.status) << c.name;
        EXPECT_EQ(answer.body, c.body) << c.name;
        EXPECT_LE(answer.received, RouterAnswerMostBytes + 1) << c.name;
        EXPECT_LT(took, c.bound + EndSlack) << c.name;
        if (c.outcome == Outcome::OutOfTime) {
            EXPECT_GE(took, c.bound) << c.name;
        }
        EXPECT_LT(PeakMemoryKiB() - peakBefore, PeakRiseBoundKiB) << c.name;
        EXPECT_EQ(answer.localAddress, "127.0.0.1") << c.name;
    }
}

// Checks the request line, the Host field with the port, the fields asked for, the body's
// length, the close asked for, and the body, as the router reads them, here over IPv6 loopback.
TEST(RouterHttp, SendsTheRequestAsAsked) {
    ScriptedRouter router(Script::Whole, AF_INET6);
    if (router.Port() == 0) GTEST_SKIP() << "no IPv6 loopback here";
    const std::string port = std::to_string(router.Port());
    const RouterHttpAnswer answer = ExchangeWithRouter(
        "http://[::1]:" + port + "/ctl/IPConn",
        RouterHttpRequest{"POST", {{"SOAPAction", "\"urn:x#GetStatusInfo\""}}, "<body/>"},
        Clock::now() + AnswerBound);
    EXPECT_EQ(answer.outcome, Outcome::Answered);
    EXPECT_EQ(answer.body, "hello");
    EXPECT_EQ(answer.localAddress, "::1");
    EXPECT_EQ(router.Request(), "POST /ctl/IPConn HTTP/1.1\r\nHost: [::1]:" + port +
                                    "\r\nSOAPAction: \"urn:x#GetStatusInfo\"\r\n"
                                    "Content-Length: 7\r\nConnection: close\r\n\r\n<body/>");
}

// Checks that a URL whose host is a name, or that is no http URL, is never fetched: nothing
// connects to the router, and no name is looked up; and that an address where nothing listens is
// told apart from it.
TEST(RouterHttp, FetchesAddressesOnly) {
    ScriptedRouter router(Script::Whole, AF_INET);
    ASSERT_NE(router.Port(), 0);
    const std::string port = std::to_string(router.Port());
    for (const std::string& url : {"http://localhost:" + port + "/", "https://127.0.0.1:" + port +
                                   "/", "http://127.1:" + port + "/", "http://[127.0.0.1]:" + port +
                                   "/", "http://127.0.0.1:" + port + "/a b"}) {
        const RouterHttpAnswer answer =
            ExchangeWithRouter(url, RouterHttpRequest{"GET", {}, {}}, Clock::now() + ShortBound);
        EXPECT_EQ(answer.outcome, Outcome::NotFetched) << url;
    }
    EXPECT_FALSE(router.Connected());

    // A port that was just let go has nothing listening on it.
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    close(probe);
    const RouterHttpAnswer answer = ExchangeWithRouter(
        "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/",
        RouterHttpRequest{"GET", {}, {}}, Clock::now() + AnswerBound);
    EXPECT_EQ(answer.outcome, Outcome::Unreachable);
}

}  // namespace
