// SPDX-License-Identifier: MIT
// The scripted ways and their mappings, which answer from the script and write to the log.
#include "fake_router_ways.h"

#include <algorithm>
#include <thread>
#include <utility>

// The time is taken while the lock is held, so entries written by several threads stand in the
// order of their times.
void FakeRouterLog::Write(std::string what) {
    std::lock_guard<std::mutex> held(lock_);
    entries_.push_back({std::move(what), Clock::now()});
}

// Hands out a copy made under the lock, so a test can walk through it while another thread goes on
// writing.
std::vector<FakeRouterLog::Entry> FakeRouterLog::Entries() const {
    std::lock_guard<std::mutex> held(lock_);
    return entries_;
}

// Takes no lock of its own: TimesOf holds it, and locking a std::mutex twice on one thread is
// undefined.
int FakeRouterLog::Count(const std::string& what) const {
    return static_cast<int>(TimesOf(what).size());
}

std::vector<FakeRouterLog::Clock::time_point> FakeRouterLog::TimesOf(
    const std::string& what) const {
    std::lock_guard<std::mutex> held(lock_);
    std::vector<Clock::time_point> times;
    for (const Entry& entry : entries_) {
        if (entry.what == what) times.push_back(entry.at);
    }
    return times;
}

namespace {

// Copies its timings and answers out of the script and shares ownership of the log, so it can
// outlive the ways that made it.
class FakeMapping : public HeldMapping {
  public:
    FakeMapping(std::string name, const FakeAnswer& answer, std::shared_ptr<FakeRouterLog> log)
        : name_(std::move(name)),
          renewAfter_(answer.renewAfter),
          looks_(answer.looks),
          renewals_(answer.renewals),
          log_(std::move(log)) {}

    std::chrono::milliseconds RenewAfter() const override { return renewAfter_; }
    // The entry is written before the answer is picked, so a renewal that fails is logged too.
    bool Renew() override {
        log_->Write("renew " + name_);
        return Next(renewals_, renewed_);
    }
    bool StillHeld() override {
        log_->Write("look " + name_);
        return Next(looks_, looked_);
    }
    // Only this call writes the entry; destroying a mapping without it leaves no trace in the log.
    void Remove() override { log_->Write("remove " + name_); }

  private:
    // With the answers {true, false}, the calls give true, false, then true from there on, with
    // `used` resting at 2. Looks and renewals each pass their own counter, so neither uses up the
    // other's answers.
    static bool Next(const std::vector<bool>& answers, std::size_t& used) {
        return used < answers.size() ? answers[used++] : true;
    }

    std::string name_;
    std::chrono::milliseconds renewAfter_;
    std::vector<bool> looks_;
    std::vector<bool> renewals_;
    std::size_t looked_ = 0;
    std::size_t renewed_ = 0;
    std::shared_ptr<FakeRouterLog> log_;
};

}  // namespace

MappingAttempt FakeRouterWays::Answer(const std::string& way, std::vector<FakeAnswer>& answers,
                                      int& asked, std::uint16_t port, std::atomic<bool>& heard,
                                      const ExchangeEnd& end) {
    // With two answers, the askings take index 0, 1, 1 and so on. The list must hold at least one
    // answer, since size() - 1 wraps around on an empty one.
    const FakeAnswer& answer =
        answers[std::min(static_cast<std::size_t>(asked), answers.size() - 1)];
    // Raised before the mapping is named, so the first asking yields "NAT-PMP 1".
    ++asked;
    log_->Write("ask " + way);
    // Set ahead of the wait, so whoever watches the flag can see it while this call still blocks.
    if (answer.heard) heard = true;
    // A slow router, bounded by the script or by the exchange's end.
    if (answer.untilTheEnd) {
        while (!end.Over()) std::this_thread::sleep_for(std::chrono::milliseconds(end.WaitMs()));
    } else {
        std::this_thread::sleep_for(answer.takes);
    }
    MappingAttempt attempt;
    attempt.outcome = answer.outcome;
    if (answer.outcome == MappingAttempt::Outcome::Mapped) {
        attempt.externalAddress = ExternalAddress;
        attempt.externalPort = port;
        attempt.mapping = std::make_unique<FakeMapping>(way + " " + std::to_string(asked),
                                                        answer, log_);
    }
    // Comes after the wait, so the time since the "ask" entry includes the scripted delay.
    log_->Write("answered " + way);
    return attempt;
}

MappingAttempt FakeRouterWays::MapWithNatPmp(std::uint16_t port, std::atomic<bool>& heard,
                                             const ExchangeEnd& end) {
    return Answer("NAT-PMP", script_.natPmp, natPmpAsked_, port, heard, end);
}

MappingAttempt FakeRouterWays::MapWithUpnp(std::uint16_t port, const std::string&,
                                           std::atomic<bool>& heard, const ExchangeEnd& end) {
    return Answer("UPnP", script_.upnp, upnpAsked_, port, heard, end);
}

std::optional<PcpServer> FakeRouterWays::DefaultIpv6Router() {
    if (!script_.ipv6Router) return std::nullopt;
    return PcpServer{QHostAddress(QStringLiteral("fe80::1")), 5351};
}

MappingAttempt FakeRouterWays::OpenPinholeWithPcp(const PcpServer&, const QHostAddress&,
                                                  std::uint16_t port, std::atomic<bool>& heard,
                                                  const ExchangeEnd& end) {
    return Answer("PCP", script_.pcp, pcpAsked_, port, heard, end);
}

MappingAttempt FakeRouterWays::OpenPinholeWithUpnp(const QHostAddress&, std::uint16_t port,
                                                   std::atomic<bool>& heard,
                                                   const ExchangeEnd& end) {
    // Counted apart from MapWithUpnp, so the first pinhole is "UPnP IGDv2 1" however often that
    // was asked.
    return Answer("UPnP IGDv2", script_.upnpPinhole, upnpPinholeAsked_, port, heard, end);
}
