// SPDX-License-Identifier: MIT
// Tests of the PCP client that lets players in to the host's IPv6 address, against a PCP router
// of the test's own on ::1: which answers open the address, which are passed over, which are
// refused, how long a silent router is waited for, and that renewal and removal repeat the
// request's nonce. An opening counts only on an address that is not loopback, so the tests that
// open one run inside the namespace of in_address_netns.sh, which ctest makes for them, and skip
// themselves anywhere else.
#include "reach/router/pcp_pinhole.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::uint16_t GamePort = 4321;
// Long enough for an answer over loopback, short enough that the silent cases end quickly.
constexpr milliseconds ShortBound{300};
// The fake router's longest life, so that a fault in the client never leaves it running.
constexpr milliseconds FakeRouterLife{10000};
constexpr std::size_t NonceAt = 24;
constexpr std::size_t NonceBytes = 12;
constexpr std::size_t ExternalAddressAt = 44;
constexpr std::size_t MapRequestBytes = 60;

// The global-looking address that in_address_netns.sh gives its namespace.
constexpr char NamespaceHost[] = "2001:db8:77::1";

bool InAddressNamespace() { return qEnvironmentVariable("BIXO_ADDRESS_NAMESPACE") == "1"; }

int BoundUdpSocket() {
    const int fd = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return fd;
}

std::uint16_t PortOf(int fd) {
    sockaddr_in6 address{};
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin6_port);
}

// The router's answer to a request: its MAP part echoed, with the result and, on success, the
// lifetime asked for.
Bytes AnswerTo(const Bytes& request, std::uint8_t result) {
    Bytes answer(request.begin(), request.end());
    answer[1] = 0x81;
    answer[2] = 0;
    answer[3] = result;
    if (result != 0) std::fill(answer.begin() + 4, answer.begin() + 8, 0);
    std::fill(answer.begin() + 8, answer.begin() + 24, 0);
    answer[11] = 7;  // epoch 7
    return answer;
}

Bytes WithOtherNonce(Bytes answer) {
    answer[NonceAt] ^= 0xff;
    return answer;
}

// The answer with the assigned external address changed to 2001:db8:77::99, another host's.
Bytes OpenedElsewhere(Bytes answer) {
    answer[ExternalAddressAt + 15] = 0x99;
    return answer;
}

Bytes WithOption(Bytes answer, const Bytes& option) {
    answer.insert(answer.end(), option.begin(), option.end());
    return answer;
}

// THIRD_PARTY: the mapping is 2001:db8:77::99's, not the asker's.
const Bytes ThirdParty = {0x01, 0, 0x00, 0x10, 0x20, 0x01, 0x0d, 0xb8, 0, 0x77,
                          0,    0, 0,    0,    0,    0,    0,    0,    0, 0x99};
// An option of the mandatory range that RFC 6887 does not define.
const Bytes UnknownMandatory = {0x63, 0, 0x00, 0x04, 1, 2, 3, 4};

// A PCP router on ::1: answers each request with the datagrams that `reply` makes of it and the
// number of requests before it, and keeps every request.
class FakePcpRouter {
  public:
    using Reply = std::function<std::vector<Bytes>(const Bytes& request, std::size_t before)>;

    explicit FakePcpRouter(Reply reply) : reply_(std::move(reply)), fd_(BoundUdpSocket()) {
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakePcpRouter() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    FakePcpRouter(const FakePcpRouter&) = delete;
    FakePcpRouter& operator=(const FakePcpRouter&) = delete;

    PcpServer Server() const { return {QHostAddress(QHostAddress::LocalHostIPv6), PortOf(fd_)}; }
    std::vector<Bytes> Requests() const {
        std::lock_guard<std::mutex> held(lock_);
        return requests_;
    }

  private:
    void Serve() {
        const Clock::time_point end = Clock::now() + FakeRouterLife;
        while (!stop_ && Clock::now() < end) {
            pollfd watched{.fd = fd_, .events = POLLIN, .revents = 0};
            if (poll(&watched, 1, 10) <= 0) continue;
            Bytes request(2048);
            sockaddr_in6 from{};
            socklen_t size = sizeof from;
            const ssize_t got = recvfrom(fd_, request.data(), request.size(), 0,
                                         reinterpret_cast<sockaddr*>(&from), &size);
            if (got <= 0) continue;
            request.resize(static_cast<std::size_t>(got));
            std::size_t before = 0;
            {
                std::lock_guard<std::mutex> held(lock_);
                before = requests_.size();
                requests_.push_back(request);
            }
            for (const Bytes& datagram : reply_(request, before)) {
                sendto(fd_, datagram.data(), datagram.size(), 0,
                       reinterpret_cast<const sockaddr*>(&from), size);
            }
        }
    }

    Reply reply_;
    int fd_;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    std::vector<Bytes> requests_;
    std::thread thread_;
};

MappingAttempt Open(const PcpServer& server, std::atomic<bool>& heard,
                    milliseconds bound = ShortBound) {
    return OpenPinholeWithPcp(server, QHostAddress(NamespaceHost), GamePort, heard, bound);
}

Bytes NonceOf(const Bytes& request) {
    return Bytes(request.begin() + NonceAt, request.begin() + NonceAt + NonceBytes);
}

std::uint32_t LifetimeOf(const Bytes& request) {
    return std::uint32_t{request[4]} << 24 | std::uint32_t{request[5]} << 16 |
           std::uint32_t{request[6]} << 8 | request[7];
}

struct AnswerCase {
    const char* what;
    FakePcpRouter::Reply reply;
    MappingAttempt::Outcome outcome;
    bool heard;
    // Whether the client must give up at once rather than wait out its bound.
    bool atOnce;
    // Whether an opening made where it was not asked for is removed again at once.
    bool removed = false;
};

// Checks what each kind of answer comes to: that datagrams that are not the answer, options that
// the request did not send among them, are passed over while the client waits, within its bound,
// and that an opening of another address is refused and removed.
TEST(PcpPinhole, EachAnswerComesToItsOutcomeWithinTheBound) {
    if (!InAddressNamespace()) GTEST_SKIP() << "runs only in the namespace of in_address_netns.sh";
    using Outcome = MappingAttempt::Outcome;
    const AnswerCase cases[] = {
        {"success", [](const Bytes& r, std::size_t) { return std::vector<Bytes>{AnswerTo(r, 0)}; },
         Outcome::Mapped, true, true},
        {"NOT_AUTHORIZED", [](const Bytes& r, std::size_t) { return std::vector<Bytes>{AnswerTo(r, 2)}; },
         Outcome::Refused, true, true},
        {"another nonce first, then the answer",
         [](const Bytes& r, std::size_t) {
             return std::vector<Bytes>{WithOtherNonce(AnswerTo(r, 0)), AnswerTo(r, 0)};
         },
         Outcome::Mapped, true, true},
        {"another nonce only",
         [](const Bytes& r, std::size_t) { return std::vector<Bytes>{WithOtherNonce(AnswerTo(r, 0))}; },
         Outcome::Unanswered, false, false},
        {"garbage and a short answer",
         [](const Bytes& r, std::size_t) {
             const Bytes answer = AnswerTo(r, 0);
             return std::vector<Bytes>{Bytes{'h', 'e', 'l', 'l', 'o'},
                                Bytes(answer.begin(), answer.end() - 4)};
         },
         Outcome::Unanswered, false, false},
        {"our own request echoed", [](const Bytes& r, std::size_t) { return std::vector<Bytes>{r}; },
         Outcome::Unanswered, false, false},
        {"silent", [](const Bytes&, std::size_t) { return std::vector<Bytes>{}; },
         Outcome::Unanswered, false, false},
        {"a router of NAT-PMP alone",
         [](const Bytes&, std::size_t) {
             return std::vector<Bytes>{Bytes{0, 0x80, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}};
         },
         Outcome::Unanswered, false, true},
        {"THIRD_PARTY naming another host",
         [](const Bytes& r, std::size_t) {
             return std::vector<Bytes>{WithOption(AnswerTo(r, 0), ThirdParty)};
         },
         Outcome::Unanswered, false, false},
        {"THIRD_PARTY first, then the answer",
         [](const Bytes& r, std::size_t) {
             return std::vector<Bytes>{WithOption(AnswerTo(r, 0), ThirdParty), AnswerTo(r, 0)};
         },
         Outcome::Mapped, true, true},
        {"an unknown option mandatory to process",
         [](const Bytes& r, std::size_t) {
             return std::vector<Bytes>{WithOption(AnswerTo(r, 0), UnknownMandatory)};
         },
         Outcome::Unanswered, false, false},
        {"another address opened",
         [](const Bytes& r, std::size_t before) {
             return std::vector<Bytes>{before == 0 ? OpenedElsewhere(AnswerTo(r, 0))
                                                   : AnswerTo(r, 0)};
         },
         Outcome::Refused, true, true, true},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.what);
        FakePcpRouter router(c.reply);
        std::atomic<bool> heard{false};
        const Clock::time_point began = Clock::now();
        const MappingAttempt attempt = Open(router.Server(), heard);
        const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - began);
        EXPECT_EQ(attempt.outcome, c.outcome);
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(attempt.mapping != nullptr, c.outcome == Outcome::Mapped);
        EXPECT_LT(took, ShortBound + milliseconds{200});
        if (c.atOnce) {
            EXPECT_LT(took, ShortBound / 2);
        } else {
            EXPECT_GE(took, ShortBound);
        }
        const std::vector<Bytes> requests = router.Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.front().size(), MapRequestBytes);
        ASSERT_EQ(requests.size(), c.removed ? 2u : 1u);
        if (c.removed) {
            EXPECT_EQ(LifetimeOf(requests.back()), 0u);
            EXPECT_EQ(NonceOf(requests.back()), NonceOf(requests.front()));
        }
    }
}

// Checks that an opening of a loopback address is refused and removed, even where it is the
// very address that the client asked for: the other player can never reach it.
TEST(PcpPinhole, ALoopbackOpeningIsRefusedAndRemoved) {
    FakePcpRouter router(
        [](const Bytes& r, std::size_t) { return std::vector<Bytes>{AnswerTo(r, 0)}; });
    std::atomic<bool> heard{false};
    const MappingAttempt attempt = OpenPinholeWithPcp(
        router.Server(), QHostAddress(QHostAddress::LocalHostIPv6), GamePort, heard, ShortBound);
    EXPECT_EQ(attempt.outcome, MappingAttempt::Outcome::Refused);
    EXPECT_TRUE(heard);
    EXPECT_EQ(attempt.mapping, nullptr);
    const std::vector<Bytes> requests = router.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests.front().size(), MapRequestBytes);
    EXPECT_EQ(LifetimeOf(requests.back()), 0u) << "the opening is removed at once";
    EXPECT_EQ(NonceOf(requests.back()), NonceOf(requests.front()));
}

// Checks that a router where nothing listens on the port is known at once, from its ICMP answer.
TEST(PcpPinhole, NothingListeningIsKnownAtOnce) {
    const int fd = BoundUdpSocket();
    const PcpServer closed{QHostAddress(QHostAddress::LocalHostIPv6), PortOf(fd)};
    close(fd);
    std::atomic<bool> heard{false};
    const Clock::time_point began = Clock::now();
    const MappingAttempt attempt = Open(closed, heard, milliseconds{2000});
    EXPECT_EQ(attempt.outcome, MappingAttempt::Outcome::Unanswered);
    EXPECT_FALSE(heard);
    EXPECT_LT(Clock::now() - began, milliseconds{1000});
}

// Checks the opening's life: the answer's port and address; a renewal and a look, each of which
// removes the opening under its nonce and makes it anew under a new one with the full lease; a
// refused look told; and the removal under the latest nonce with a lifetime of zero.
TEST(PcpPinhole, RenewalAndRemovalNameTheOpeningByItsNonce) {
    if (!InAddressNamespace()) GTEST_SKIP() << "runs only in the namespace of in_address_netns.sh";
    FakePcpRouter router([](const Bytes& r, std::size_t before) {
        // The fifth request, the look's new opening, is refused.
        return std::vector<Bytes>{AnswerTo(r, before == 4 ? 2 : 0)};
    });
    std::atomic<bool> heard{false};
    const MappingAttempt attempt = Open(router.Server(), heard);
    ASSERT_EQ(attempt.outcome, MappingAttempt::Outcome::Mapped);
    EXPECT_EQ(attempt.externalAddress, NamespaceHost);
    EXPECT_EQ(attempt.externalPort, GamePort);
    EXPECT_EQ(attempt.mapping->RenewAfter(), LeaseAskedFor / 2);
    EXPECT_TRUE(attempt.mapping->Renew());
    EXPECT_FALSE(attempt.mapping->StillHeld());
    attempt.mapping->Remove();
    const std::vector<Bytes> requests = router.Requests();
    ASSERT_EQ(requests.size(), 6u);
    const std::uint32_t lease = LeaseAskedFor.count();
    // Each request's lifetime, and the request whose nonce it repeats (itself: a new one).
    const std::pair<std::uint32_t, std::size_t> expected[] = {
        {lease, 0}, {0, 0}, {lease, 2}, {0, 2}, {lease, 4}, {0, 4}};
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(LifetimeOf(requests[i]), expected[i].first);
        EXPECT_EQ(NonceOf(requests[i]), NonceOf(requests[expected[i].second]));
        if (expected[i].second == i && i > 0) {
            EXPECT_NE(NonceOf(requests[i]), NonceOf(requests[i - 1]));
        }
    }
}

// Checks that a lost request is sent again, byte for byte, as the router may have missed it, and
// that the answer to the second is taken.
TEST(PcpPinhole, ALostRequestIsSentAgain) {
    if (!InAddressNamespace()) GTEST_SKIP() << "runs only in the namespace of in_address_netns.sh";
    FakePcpRouter router([](const Bytes& r, std::size_t before) {
        return before == 0 ? std::vector<Bytes>{} : std::vector<Bytes>{AnswerTo(r, 0)};
    });
    std::atomic<bool> heard{false};
    const MappingAttempt attempt = Open(router.Server(), heard, PcpBound);
    EXPECT_EQ(attempt.outcome, MappingAttempt::Outcome::Mapped);
    const std::vector<Bytes> requests = router.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], requests[1]);
}

// Checks that each opening asks with a nonce of its own, so that one game's removal never takes
// another's opening.
TEST(PcpPinhole, EachOpeningHasANonceOfItsOwn) {
    if (!InAddressNamespace()) GTEST_SKIP() << "runs only in the namespace of in_address_netns.sh";
    FakePcpRouter router([](const Bytes& r, std::size_t) { return std::vector<Bytes>{AnswerTo(r, 0)}; });
    std::atomic<bool> heard{false};
    const MappingAttempt first = Open(router.Server(), heard);
    const MappingAttempt second = Open(router.Server(), heard);
    const std::vector<Bytes> requests = router.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(NonceOf(requests[0]), NonceOf(requests[1]));
}

// Checks which router PCP is asked: the gateway of the default route of the lowest metric that is
// up and goes through a gateway, with its interface where the gateway is link-local; none where
// the table has no such route.
TEST(PcpPinhole, AsksTheGatewayOfTheDefaultIpv6Route) {
    // Lines as the system writes them: a prefix of the home network, its link-local prefix, the
    // default route that the kernel keeps unreachable on lo, and loopback's own.
    const QByteArray others =
        "20010db8000100000000000000000000 40 00000000000000000000000000000000 00 "
        "00000000000000000000000000000000 00000100 00000001 00000000 00000001     eth0\n"
        "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
        "00000000000000000000000000000000 00000100 00000001 00000000 00000001     eth0\n"
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
        "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n"
        "00000000000000000000000000000001 80 00000000000000000000000000000000 00 "
        "00000000000000000000000000000000 00000000 00000002 00000000 80200001       lo\n";
    const QByteArray throughGlobal =
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
        "20010db8000100000000000000000001 00000400 00000001 00000000 00000003     eth0\n";
    const QByteArray throughLinkLocal =
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
        "fe80000000000000e80602fffe023693 00000200 00000001 00000000 00000003    wlan0\n";
    const QByteArray down =
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
        "20010db8000900000000000000000001 00000001 00000001 00000000 00000002     eth1\n";
    struct Case {
        const char* what;
        QByteArray table;
        QString router;  // empty: none
        QString scope;
    };
    const Case cases[] = {
        {"through a global gateway", others + throughGlobal, "2001:db8:1::1", ""},
        {"through a link-local gateway", throughLinkLocal + others, "fe80::e806:2ff:fe02:3693",
         "wlan0"},
        {"the lower metric of two", throughGlobal + throughLinkLocal, "fe80::e806:2ff:fe02:3693",
         "wlan0"},
        {"a route that is not up", others + down, "", ""},
        {"no default route", others, "", ""},
        {"empty", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<PcpServer> router = DefaultIpv6RouterIn(c.table);
        ASSERT_EQ(router.has_value(), !c.router.isEmpty());
        if (!router) continue;
        QHostAddress unscoped = router->address;
        unscoped.setScopeId({});
        EXPECT_EQ(unscoped.toString(), c.router);
        EXPECT_EQ(router->address.scopeId(), c.scope);
        EXPECT_EQ(router->port, 5351);
    }
}

}  // namespace
