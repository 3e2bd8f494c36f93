// SPDX-License-Identifier: MIT
// Tests of the NAT-PMP mapping against a NAT-PMP router of the test's own on the default route's
// gateway, where libnatpmp sends: the mapping asked for, its renewal, and its removal (a lifetime
// of zero for the same port) reaching the router, both from the mapping itself and from the
// RouterPort's end; and that a removal waits for a silent router no longer than its bound. The
// gateway is set up inside the namespace of in_address_netns.sh, which ctest makes for them; the
// tests skip themselves anywhere else.
#include "reach/router/natpmp_mapping.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QProcess>
#include <QStringList>
#include <QTest>
#include <QtGlobal>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "reach/router/router_port.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::uint16_t GamePort = 4321;
// The namespace's default gateway, an address of the namespace's own, so that what is sent to it
// stays inside.
constexpr char Gateway[] = "10.78.0.2";
constexpr std::uint16_t NatPmpPort = 5351;
constexpr char RouterExternalAddress[] = "93.184.216.34";
// The fake router's longest life, so that a fault in the client never leaves it running.
constexpr milliseconds FakeRouterLife{10000};
// The longest that a command setting up the namespace may take.
constexpr int SetupMs = 5000;
constexpr std::uint8_t OpcodeMapTcp = 2;
constexpr std::uint8_t AnswerBit = 0x80;

bool InAddressNamespace() { return qEnvironmentVariable("BIXO_ADDRESS_NAMESPACE") == "1"; }

// Runs `ip` with the arguments; false if it failed or took too long.
bool RunIp(const QStringList& arguments) {
    QProcess ip;
    ip.start(QStringLiteral("ip"), arguments);
    if (!ip.waitForFinished(SetupMs)) {
        ip.kill();
        ip.waitForFinished(SetupMs);
        return false;
    }
    return ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
}

// Routes the namespace's default route through Gateway, which is then made an address of the
// namespace's own (the kernel takes no local address as a gateway, but keeps a route made before).
bool SetUpGateway() {
    static const bool done =
        RunIp({"route", "replace", "default", "via", Gateway, "dev", "bixoaddr0"}) &&
        (RunIp({"addr", "add", QString(Gateway) + "/32", "dev", "lo"}) ||
         RunIp({"addr", "show", "dev", "lo", "to", Gateway}));
    return done;
}

// One request that the router took: its opcode, ports and lifetime.
struct Request {
    std::uint8_t opcode = 0;
    std::uint16_t internalPort = 0;
    std::uint16_t externalPort = 0;
    std::uint32_t lifetime = 0;
};

std::uint16_t Read16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] << 8 | at[1]);
}
std::uint32_t Read32(const std::uint8_t* at) {
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 |
           at[3];
}
void Write16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
}
void Write32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// A NAT-PMP router on the gateway's port 5351: it gives its external address, grants each TCP
// mapping on the port asked for with the lifetime asked for, and keeps every request; once told
// to fall silent, it keeps them and answers none.
class FakeNatPmpRouter {
  public:
    FakeNatPmpRouter() {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(NatPmpPort);
        inet_pton(AF_INET, Gateway, &address.sin_addr);
        bound_ = bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeNatPmpRouter() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    FakeNatPmpRouter(const FakeNatPmpRouter&) = delete;
    FakeNatPmpRouter& operator=(const FakeNatPmpRouter&) = delete;

    bool Bound() const { return bound_; }
    void FallSilent(bool silent = true) { silent_ = silent; }
    std::vector<Request> Requests() const {
        std::lock_guard<std::mutex> held(lock_);
        return requests_;
    }
    // The removals of the game's port taken so far.
    int Removals() const {
        int count = 0;
        for (const Request& request : Requests()) {
            if (request.opcode == OpcodeMapTcp && request.internalPort == GamePort &&
                request.lifetime == 0) {
                ++count;
            }
        }
        return count;
    }

  private:
    void Serve() {
        const Clock::time_point end = Clock::now() + FakeRouterLife;
        while (!stop_ && Clock::now() < end) {
            pollfd watched{.fd = fd_, .events = POLLIN, .revents = 0};
            if (poll(&watched, 1, 10) <= 0) continue;
            std::array<std::uint8_t, 64> datagram{};
            sockaddr_in from{};
            socklen_t size = sizeof from;
            const ssize_t got = recvfrom(fd_, datagram.data(), datagram.size(), 0,
                                         reinterpret_cast<sockaddr*>(&from), &size);
            if (got < 2 || datagram[0] != 0) continue;
            Request request{datagram[1]};
            if (request.opcode != 0 && got >= 12) {
                request.internalPort = Read16(&datagram[4]);
                request.externalPort = Read16(&datagram[6]);
                request.lifetime = Read32(&datagram[8]);
            }
            {
                std::lock_guard<std::mutex> held(lock_);
                requests_.push_back(request);
            }
            if (silent_) continue;
            std::array<std::uint8_t, 16> answer{};
            answer[1] = static_cast<std::uint8_t>(request.opcode | AnswerBit);
            Write32(&answer[4], ++epoch_);
            std::size_t length = 12;
            if (request.opcode == 0) {
                inet_pton(AF_INET, RouterExternalAddress, &answer[8]);
            } else {
                Write16(&answer[8], request.internalPort);
                Write16(&answer[10], request.lifetime == 0 ? 0 : request.internalPort);
                Write32(&answer[12], request.lifetime);
                length = 16;
            }
            sendto(fd_, answer.data(), length, 0, reinterpret_cast<const sockaddr*>(&from), size);
        }
    }

    int fd_ = -1;
    bool bound_ = false;
    std::uint32_t epoch_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> silent_{false};
    mutable std::mutex lock_;
    std::vector<Request> requests_;
    std::thread thread_;
};

// Checks that the mapping is asked for the game's port with the lease asked for, that its
// renewal asks again for the same port, and that its removal reaches the router as a lifetime
// of zero for that port, once, within the removal's bound.
TEST(NatPmpInNamespace, TheMappingIsMadeRenewedAndRemoved) {
    if (!InAddressNamespace()) GTEST_SKIP() << "runs only in the namespace of in_address_netns.sh";
    ASSERT_TRUE(SetUpGateway());
    FakeNatPmpRouter router;
    ASSERT_TRUE(router.Bound());
    std::atomic<bool> heard{false};
    MappingAttempt attempt = MapWithNatPmp(GamePort, heard);
    ASSERT_EQ(attempt.outcome, MappingAttempt::Outcome::Mapped);
    EXPECT_TRUE(heard);
    EXPECT_EQ(attempt.externalAddress, RouterExternalAddress);
    EXPECT_EQ(attempt.externalPort, GamePort);
    ASSERT_NE(attempt.mapping, nullptr);
    EXPECT_EQ(attempt.mapping->RenewAfter(), LeaseAskedFor / 2);
    EXPECT_TRUE(attempt.mapping->Renew());
    EXPECT_EQ(router.Removals(), 0);
    const Clock::time_point began = Clock::now();
    attempt.mapping->Remove();
    EXPECT_LT(Clock::now() - began, MappingRemovalBound);
    const std::vector<Request> requests = router.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].opcode, 0) << "the external address is asked first";
    const std::uint32_t lease = LeaseAskedFor.count();
    const std::uint32_t lifetimes[] = {lease, lease, 0};
    for (std::size_t i = 1; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(requests[i].opcode, OpcodeMapTcp);
        EXPECT_EQ(requests[i].internalPort, GamePort);
        EXPECT_EQ(requests[i].externalPort, GamePort);
        EXPECT_EQ(requests[i].lifetime, lifetimes[i - 1]);
    }
    EXPECT_EQ(router.Removals(), 1);
}

// Checks that the removal waits for a router that has fallen silent no longer than its bound,
// so that the end of a game is not held up by it.
TEST(NatPmpInNamespace, TheRemovalWaitsForASilentRouterWithinItsBound) {
    if (!InAddressNamespace()) GTEST_SKIP() << "runs only in the namespace of in_address_netns.sh";
    ASSERT_TRUE(SetUpGateway());
    FakeNatPmpRouter router;
    ASSERT_TRUE(router.Bound());
    std::atomic<bool> heard{false};
    MappingAttempt attempt = MapWithNatPmp(GamePort, heard);
    ASSERT_EQ(attempt.outcome, MappingAttempt::Outcome::Mapped);
    router.FallSilent();
    const Clock::time_point began = Clock::now();
    attempt.mapping->Remove();
    const auto took = Clock::now() - began;
    EXPECT_LT(took, MappingRemovalBound + milliseconds{300});
    EXPECT_GE(router.Removals(), 1) << "the removal was sent";
}

// Checks that letting go ends an asking that waits for a silent router at once rather than by
// NAT-PMP's bound, that the silence counts as no answer, and that a mapping's removal still reaches the router once the game has let go,
// while its renewal does not wait.
TEST(NatPmpInNamespace, LettingGoEndsTheAskingButNotTheRemoval) {
    if (!InAddressNamespace()) GTEST_SKIP() << "runs only in the namespace of in_address_netns.sh";
    ASSERT_TRUE(SetUpGateway());
    constexpr milliseconds LetGoAfter{100};
    {
        FakeNatPmpRouter router;
        ASSERT_TRUE(router.Bound());
        router.FallSilent();
        std::stop_source letGo;
        std::thread game([&] {
            std::this_thread::sleep_for(LetGoAfter);
            letGo.request_stop();
        });
        std::atomic<bool> heard{false};
        const Clock::time_point began = Clock::now();
        const MappingAttempt attempt = MapWithNatPmp(GamePort, heard, letGo.get_token());
        const auto took = Clock::now() - began;
        game.join();
        // A gateway that stays silent is no router that answered, let alone one that refused.
        EXPECT_EQ(attempt.outcome, MappingAttempt::Outcome::Unanswered);
        EXPECT_FALSE(heard);
        EXPECT_GE(took, LetGoAfter);
        EXPECT_LT(took, NatPmpBound / 2) << "the asking waited on after the game let go";
    }
    FakeNatPmpRouter router;
    ASSERT_TRUE(router.Bound());
    std::stop_source letGo;
    std::atomic<bool> heard{false};
    MappingAttempt attempt = MapWithNatPmp(GamePort, heard, letGo.get_token());
    ASSERT_EQ(attempt.outcome, MappingAttempt::Outcome::Mapped);
    letGo.request_stop();
    router.FallSilent();
    const std::size_t takenBefore = router.Requests().size();
    const Clock::time_point began = Clock::now();
    EXPECT_FALSE(attempt.mapping->Renew());
    EXPECT_LT(Clock::now() - began, milliseconds{200}) << "the renewal waited after letting go";
    // The router speaks again only once it has passed over the renewal: an answer to it would
    // otherwise reach the removal, which NAT-PMP cannot tell from its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return router.Requests().size() > takenBefore; }, 1000));
    router.FallSilent(false);
    attempt.mapping->Remove();
    EXPECT_EQ(router.Removals(), 1) << "the removal was not sent after letting go";
}

// Checks that the RouterPort asks through NAT-PMP, tells the mapping, and that its end removes
// the mapping before it returns.
TEST(NatPmpInNamespace, TheRouterPortsEndRemovesTheMapping) {
    if (!InAddressNamespace()) GTEST_SKIP() << "runs only in the namespace of in_address_netns.sh";
    ASSERT_TRUE(SetUpGateway());
    FakeNatPmpRouter router;
    ASSERT_TRUE(router.Bound());
    auto port = std::make_unique<RouterPort>();
    std::vector<RouterAnswer> told;
    QObject::connect(port.get(), &RouterPort::answered, port.get(),
                     [&told](const RouterAnswer& answer) { told.push_back(answer); });
    port->Open(GamePort);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !told.empty(); }, 5000));
    EXPECT_EQ(told.front().outcome, RouterAnswer::Outcome::Opened);
    EXPECT_EQ(told.front().way, "NAT-PMP");
    EXPECT_EQ(told.front().externalAddress, RouterExternalAddress);
    EXPECT_EQ(router.Removals(), 0);
    const Clock::time_point began = Clock::now();
    port.reset();
    EXPECT_LT(Clock::now() - began, RouterPort::LetGoBound);
    EXPECT_EQ(router.Removals(), 1);
}

}  // namespace
