// SPDX-License-Identifier: MIT
// Ways of asking the router that a test scripts: each way answers as the test says, after a time
// the test says, with mappings that write down every renewal, look and removal, so that a test
// can see what the router's thread did and when, without a router.
#pragma once

#include <QHostAddress>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "reach/router/router_ways.h"

// What the router's thread did to the fake router, in order, with when.
class FakeRouterLog {
  public:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        std::string what;
        Clock::time_point at;
    };

    void Write(std::string what);
    std::vector<Entry> Entries() const;
    // How many entries read `what`.
    int Count(const std::string& what) const;
    // The times of the entries that read `what`.
    std::vector<Clock::time_point> TimesOf(const std::string& what) const;

  private:
    mutable std::mutex lock_;
    std::vector<Entry> entries_;
};

// How one way answers one asking.
struct FakeAnswer {
    MappingAttempt::Outcome outcome = MappingAttempt::Outcome::Unanswered;
    // How long the way keeps the thread before it answers, as a router that is slow would, paying
    // no heed to the exchange's end.
    std::chrono::milliseconds takes{0};
    // Whether the way keeps the thread until the exchange's end instead (its deadline, or the
    // game's letting go), as the real ways do with a router that trickles its answers.
    bool untilTheEnd = false;
    // Whether the way sets `heard` as it begins, as a router that answers and then keeps the
    // game waiting does.
    bool heard = false;
    // The lease's renewal time of the mapping made (zero: never renewed).
    std::chrono::milliseconds renewAfter{0};
    // The answers to the mapping's looks in turn; once used up, it is still held.
    std::vector<bool> looks;
    // The answers to the mapping's renewals in turn; once used up, renewed.
    std::vector<bool> renewals;
};

// Ways that answer from a script, one list per way: each asking takes the next answer, and the
// last one once the list is used up. Each mapping is named after its way and its asking
// ("NAT-PMP 1"), and writes "renew NAT-PMP 1", "look NAT-PMP 1" and "remove NAT-PMP 1" to the
// log; each way writes "ask NAT-PMP" when asked and "answered NAT-PMP" when it answers.
class FakeRouterWays : public RouterWays {
  public:
    struct Script {
        std::vector<FakeAnswer> natPmp{FakeAnswer{}};
        std::vector<FakeAnswer> upnp{FakeAnswer{}};
        // Whether there is a default IPv6 router for PCP to ask.
        bool ipv6Router = true;
        std::vector<FakeAnswer> pcp{FakeAnswer{}};
        std::vector<FakeAnswer> upnpPinhole{FakeAnswer{}};
    };

    FakeRouterWays(Script script, std::shared_ptr<FakeRouterLog> log)
        : script_(std::move(script)), log_(std::move(log)) {}

    MappingAttempt MapWithNatPmp(std::uint16_t port, std::atomic<bool>& heard,
                                 const ExchangeEnd& end) override;
    MappingAttempt MapWithUpnp(std::uint16_t port, const std::string& lanAddress,
                               std::atomic<bool>& heard, const ExchangeEnd& end) override;
    std::optional<PcpServer> DefaultIpv6Router() override;
    MappingAttempt OpenPinholeWithPcp(const PcpServer& router, const QHostAddress& client,
                                      std::uint16_t port, std::atomic<bool>& heard,
                                      const ExchangeEnd& end) override;
    MappingAttempt OpenPinholeWithUpnp(const QHostAddress& client, std::uint16_t port,
                                       std::atomic<bool>& heard, const ExchangeEnd& end) override;

    // The external address of every mapping made.
    static constexpr char ExternalAddress[] = "93.184.216.34";

  private:
    MappingAttempt Answer(const std::string& way, std::vector<FakeAnswer>& answers, int& asked,
                          std::uint16_t port, std::atomic<bool>& heard, const ExchangeEnd& end);

    Script script_;
    std::shared_ptr<FakeRouterLog> log_;
    int natPmpAsked_ = 0;
    int upnpAsked_ = 0;
    int pcpAsked_ = 0;
    int upnpPinholeAsked_ = 0;
};
