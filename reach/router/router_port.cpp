// SPDX-License-Identifier: MIT
// The router's thread: it asks for the mapping, and then for the IPv6 opening, posts each answer
// back, looks at each again and renews its lease, asks once more for one that the router drops,
// and removes both when told to let go, which it looks at between its steps. Each exchange with
// the router is watched from the RouterPort's side, which stops waiting for one that outlasts its
// bound. The RouterPort owns the thread and joins it, so the thread never outlives what it shares.
#include "reach/router/router_port.h"

#include <QMetaObject>
#include <QTimer>
#include <QHostAddress>
#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "reach/lan_address.h"
#include "reach/reach_log.h"
#include "reach/router/held_mapping.h"
#include "reach/router/pcp_pinhole.h"
#include "reach/router/router_ways.h"

using Clock = std::chrono::steady_clock;

struct RouterWork {
    RouterWork(RouterWays& ways, RouterTimes times) : ways(ways), times(times) {}

    RouterWays& ways;
    const RouterTimes times;
    std::mutex lock;
    // Woken when the game lets go.
    std::condition_variable_any changed;
    // Who hears the answer; null once it is gone.
    RouterPort* listener = nullptr;
    // Asked for once the game lets go.
    std::stop_token letGo;
    // When the router was first asked, for the log's times.
    Clock::time_point asked = Clock::now();
    // Set once any router answers the opening being asked for, so that one that then keeps the
    // game waiting is told apart from none at all.
    std::atomic<bool> heard{false};
    // The exchange going on, numbered from one; zero between exchanges.
    std::uint64_t exchange = 0;
    std::uint64_t exchangesBegun = 0;
    // When the exchange going on is to end by its bound.
    Clock::time_point exchangeEnd{};
    // What the field is to say if the exchange going on outlasts its bound, and so which opening
    // the exchange is of.
    RouterAnswer overdue;
    // The game stopped waiting for an exchange: the thread tells nothing more and lets go.
    bool abandoned = false;
    // The game stopped waiting for an exchange of the IPv6 opening: that opening is dropped and
    // never told of again, while the IPv4 one is held on.
    bool abandonedIpv6 = false;
};

namespace {

using Family = RouterAnswer::Family;

struct Opened {
    RouterAnswer answer;
    std::unique_ptr<HeldMapping> mapping;
    // False when the game stopped waiting or let go before the answer came: it is not told.
    bool toTell = true;
};

RouterAnswer::Outcome AnswerOutcome(MappingAttempt::Outcome outcome) {
    switch (outcome) {
        case MappingAttempt::Outcome::Mapped:
            return RouterAnswer::Outcome::Opened;
        case MappingAttempt::Outcome::SharedAddress:
            return RouterAnswer::Outcome::SharedAddress;
        case MappingAttempt::Outcome::NotConnected:
            return RouterAnswer::Outcome::NotConnected;
        case MappingAttempt::Outcome::Refused:
            return RouterAnswer::Outcome::Refused;
        case MappingAttempt::Outcome::Unanswered:
            break;
    }
    return RouterAnswer::Outcome::NoAnswer;
}

// The log's word for an answer, of one way of asking or told to the field.
const char* AnswerWord(RouterAnswer::Outcome outcome) {
    switch (outcome) {
        case RouterAnswer::Outcome::Opened:
            return "opened";
        case RouterAnswer::Outcome::SharedAddress:
            return "shared address";
        case RouterAnswer::Outcome::NotConnected:
            return "not connected";
        case RouterAnswer::Outcome::Refused:
            return "refused";
        case RouterAnswer::Outcome::NoLongerForwarded:
            return "no longer forwarded";
        case RouterAnswer::Outcome::NoAnswer:
            break;
    }
    return "no answer";
}

// The log's word for an opening's family, after "router".
const char* FamilyWord(Family family) { return family == Family::Ipv6 ? " IPv6" : ""; }

qint64 MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The log's words for where the router opened the port, if it did.
QString OutsideText(const QString& address, std::uint16_t port) {
    return port == 0 ? QString() : QString(", outside %1 port %2").arg(address).arg(port);
}

// One way of asking, timed and logged.
template <typename Asking>
MappingAttempt Step(const char* way, Asking ask) {
    const Clock::time_point began = Clock::now();
    MappingAttempt attempt = ask();
    qCInfo(lcReach).nospace().noquote()
        << "router asked through " << way << ": " << AnswerWord(AnswerOutcome(attempt.outcome))
        << OutsideText(QString::fromStdString(attempt.externalAddress), attempt.externalPort)
        << ", in " << MsSince(began) << " ms";
    return attempt;
}

// What one way of asking came to, as the answer to tell.
Opened Answered(MappingAttempt attempt, const QString& way) {
    const RouterAnswer::Outcome outcome = AnswerOutcome(attempt.outcome);
    return {{outcome, QString::fromStdString(attempt.externalAddress), attempt.externalPort,
             outcome == RouterAnswer::Outcome::NoAnswer ? QString() : way},
            std::move(attempt.mapping),
            true};
}

bool StillWanted(RouterWork& work);

// How long after the exchange's bound the ways' calls end: the game's own stop at the bound comes
// first, so that the field is told what is known, a router that answered counting as one that
// failed, and not the way's own failure at the same moment.
constexpr std::chrono::milliseconds WaysEndAfterTheBound{500};

// The end of the exchange going on, for the ways of asking: just past its bound, or at once when
// the game lets go.
ExchangeEnd Until(const RouterWork& work) {
    return {work.exchangeEnd + WaysEndAfterTheBound, work.letGo};
}

// NAT-PMP answers within milliseconds or fails at once, so it is asked first; a NAT-PMP router
// that refuses may still map through UPnP.
Opened AskRouter(RouterWork& work, std::uint16_t port, const std::string& lanAddress) {
    Opened natPmp =
        Answered(Step("NAT-PMP", [&] { return work.ways.MapWithNatPmp(port, work.heard, Until(work)); }),
                 QStringLiteral("NAT-PMP"));
    const RouterAnswer::Outcome outcome = natPmp.answer.outcome;
    if (outcome != RouterAnswer::Outcome::Refused && outcome != RouterAnswer::Outcome::NoAnswer) {
        return natPmp;
    }
    // Once the game let go or stopped waiting, UPnP's search is not begun.
    if (!StillWanted(work)) return natPmp;
    Opened upnp = Answered(Step("UPnP",
                                [&] {
                                    return work.ways.MapWithUpnp(port, lanAddress, work.heard,
                                                                 Until(work));
                                }),
                           QStringLiteral("UPnP"));
    return upnp.answer.outcome != RouterAnswer::Outcome::NoAnswer ? std::move(upnp)
                                                                  : std::move(natPmp);
}

qint64 MsSinceAsked(const RouterWork& work) { return MsSince(work.asked); }

// The log's line for an answer told to the field, whether the router gave it or the game stopped
// waiting for one.
void LogAnswer(const RouterWork& work, const RouterAnswer& answer) {
    qCInfo(lcReach).nospace().noquote()
        << "router" << FamilyWord(answer.family) << " answer: " << AnswerWord(answer.outcome)
        << (answer.way.isEmpty() ? QString() : " through " + answer.way)
        << OutsideText(answer.externalAddress, answer.externalPort) << ", at " << MsSinceAsked(work)
        << " ms";
}

void Post(RouterWork& work, const RouterAnswer& answer) {
    std::lock_guard<std::mutex> held(work.lock);
    if (work.listener == nullptr || work.letGo.stop_requested() || work.abandoned) return;
    if (answer.family == Family::Ipv6 && work.abandonedIpv6) return;
    LogAnswer(work, answer);
    RouterPort* listener = work.listener;
    QMetaObject::invokeMethod(
        listener, [listener, answer] { emit listener->answered(answer); }, Qt::QueuedConnection);
}

// Numbers the exchange about to begin and has the RouterPort watch it.
void BeginExchange(RouterWork& work, const RouterAnswer& overdue) {
    std::lock_guard<std::mutex> held(work.lock);
    work.exchange = ++work.exchangesBegun;
    work.overdue = overdue;
    const Clock::time_point began = Clock::now();
    work.exchangeEnd = began + work.times.exchangeBound;
    if (work.listener == nullptr) return;
    RouterPort* listener = work.listener;
    const std::uint64_t exchange = work.exchange;
    QMetaObject::invokeMethod(
        listener, [listener, exchange, began] { listener->WatchExchange(exchange, began); },
        Qt::QueuedConnection);
}

// False when the game stopped waiting for the exchange or was told to let go meanwhile.
bool EndExchange(RouterWork& work) {
    std::lock_guard<std::mutex> held(work.lock);
    work.exchange = 0;
    const bool ipv6Dropped = work.overdue.family == Family::Ipv6 && work.abandonedIpv6;
    return !work.abandoned && !work.letGo.stop_requested() && !ipv6Dropped;
}

// False once the game let go or stopped waiting for the router altogether.
bool StillWanted(RouterWork& work) {
    std::lock_guard<std::mutex> held(work.lock);
    return !work.abandoned && !work.letGo.stop_requested();
}

// Asks the router in one exchange; when the game stopped waiting or let go meanwhile, a mapping
// that was made after all is removed again and nothing is to be told.
Opened Ask(RouterWork& work, std::uint16_t port, const std::string& lanAddress,
           const RouterAnswer& overdue) {
    BeginExchange(work, overdue);
    Opened opened = AskRouter(work, port, lanAddress);
    if (!EndExchange(work)) {
        if (opened.mapping) opened.mapping->Remove();
        opened.mapping.reset();
        opened.toTell = false;
    }
    return opened;
}

// One way of opening the IPv6 address, in an exchange of its own; nothing when the game stopped
// waiting for it or let go meanwhile, and then an opening that was made after all is removed.
template <typename Asking>
std::optional<Opened> AskPinholeWay(RouterWork& work, const RouterAnswer& overdue,
                                    const char* way, Asking ask) {
    BeginExchange(work, overdue);
    Opened opened = Answered(Step(way, ask), QString::fromLatin1(way));
    if (!EndExchange(work)) {
        if (opened.mapping) opened.mapping->Remove();
        return std::nullopt;
    }
    opened.answer.family = Family::Ipv6;
    // The field names the address asked for, whatever the router answered.
    opened.answer.externalAddress = overdue.externalAddress;
    if (opened.answer.externalPort == 0) opened.answer.externalPort = overdue.externalPort;
    return opened;
}

// Asks the router to let TCP connections in to the IPv6 address, through PCP to the default IPv6
// router, which answers within milliseconds, and else through UPnP's IPv6 firewall control.
Opened AskPinhole(RouterWork& work, std::uint16_t port, const QHostAddress& client,
                  const RouterAnswer& overdue) {
    work.heard = false;
    Opened pcp{overdue, nullptr, true};
    pcp.answer.outcome = RouterAnswer::Outcome::NoAnswer;
    pcp.answer.way.clear();
    if (const std::optional<PcpServer> router = work.ways.DefaultIpv6Router()) {
        std::optional<Opened> asked = AskPinholeWay(work, overdue, "PCP", [&] {
            return work.ways.OpenPinholeWithPcp(*router, client, port, work.heard, Until(work));
        });
        if (!asked) return {overdue, nullptr, false};
        if (asked->answer.outcome == RouterAnswer::Outcome::Opened) return std::move(*asked);
        pcp = std::move(*asked);
    }
    RouterAnswer upnpOverdue = overdue;
    if (pcp.answer.outcome == RouterAnswer::Outcome::Refused &&
        upnpOverdue.outcome == RouterAnswer::Outcome::NoAnswer) {
        upnpOverdue.outcome = RouterAnswer::Outcome::Refused;
    }
    // Once the game let go, UPnP's search is not begun.
    if (!StillWanted(work)) return {overdue, nullptr, false};
    std::optional<Opened> upnp = AskPinholeWay(work, upnpOverdue, "UPnP IGDv2", [&] {
        return work.ways.OpenPinholeWithUpnp(client, port, work.heard, Until(work));
    });
    if (!upnp) return {overdue, nullptr, false};
    return upnp->answer.outcome != RouterAnswer::Outcome::NoAnswer ? std::move(*upnp)
                                                                   : std::move(pcp);
}

// An opening while it is held, with when its lease is to be renewed.
struct Holding {
    Opened opened;
    Clock::time_point renewAt{};

    bool Held() const { return opened.mapping != nullptr; }
    bool Renews() const { return Held() && opened.mapping->RenewAfter().count() != 0; }
    void ScheduleRenewal() {
        if (Renews()) renewAt = Clock::now() + opened.mapping->RenewAfter();
    }
    // What the field says once the router no longer keeps it, and if a look at it outlasts its
    // bound.
    RouterAnswer Lost() const {
        RouterAnswer lost = opened.answer;
        lost.outcome = RouterAnswer::Outcome::NoLongerForwarded;
        return lost;
    }
};

Holding HoldingOf(Opened opened) {
    Holding holding{std::move(opened)};
    holding.ScheduleRenewal();
    return holding;
}

// Looks at each held opening again every recheck and renews each on time, until told to let go
// (then every one is removed; nothing is given) or until the router no longer keeps one of them,
// which is given.
Holding* Hold(RouterWork& work, const std::array<Holding*, 2>& holdings) {
    const std::chrono::milliseconds recheck = work.times.recheckInterval;
    std::unique_lock<std::mutex> held(work.lock);
    while (true) {
        const Clock::time_point recheckAt = Clock::now() + recheck;
        Clock::time_point wakeAt = recheckAt;
        for (const Holding* holding : holdings) {
            if (holding->Renews()) wakeAt = std::min(wakeAt, holding->renewAt);
        }
        work.changed.wait_until(held, work.letGo, wakeAt, [] { return false; });
        if (work.letGo.stop_requested()) break;
        held.unlock();
        const bool rechecking = Clock::now() >= recheckAt;
        bool goOn = true;
        for (Holding* holding : holdings) {
            if (!holding->Held()) continue;
            const bool renewing = holding->Renews() && Clock::now() >= holding->renewAt;
            if (!renewing && !rechecking) continue;
            const Family family = holding->opened.answer.family;
            BeginExchange(work, holding->Lost());
            const Clock::time_point began = Clock::now();
            HeldMapping& mapping = *holding->opened.mapping;
            const bool forwarded = renewing ? mapping.Renew() : mapping.StillHeld();
            qCInfo(lcReach).nospace()
                << "router" << FamilyWord(family) << " " << (renewing ? "renewal" : "recheck")
                << ": " << (forwarded ? "still forwarded" : "no longer forwarded") << ", in "
                << MsSince(began) << " ms";
            if (!EndExchange(work)) {
                if (family == Family::Ipv4 || !StillWanted(work)) {
                    goOn = false;
                    break;
                }
                // The game stopped waiting for the IPv6 opening alone: it goes, the IPv4 one stays.
                mapping.Remove();
                holding->opened.mapping.reset();
                continue;
            }
            if (!forwarded) return holding;
            if (renewing) holding->ScheduleRenewal();
        }
        if (!goOn) break;
        held.lock();
    }
    if (held.owns_lock()) held.unlock();
    // The IPv6 opening goes first: PCP removes it within milliseconds.
    for (auto holding = holdings.rbegin(); holding != holdings.rend(); ++holding) {
        if (!(*holding)->Held()) continue;
        (*holding)->opened.mapping->Remove();
        qCInfo(lcReach).nospace() << "router" << FamilyWord((*holding)->opened.answer.family)
                                  << " mapping removed: the game let go";
    }
    return nullptr;
}

void Run(RouterWork* work, std::uint16_t port, std::string lanAddress, QString ipv6Address) {
    Opened opened = Ask(*work, port, lanAddress, RouterAnswer{});
    if (opened.toTell) Post(*work, opened.answer);
    Holding ipv4 = HoldingOf(std::move(opened));
    const QHostAddress client(ipv6Address);
    const RouterAnswer ipv6Unanswered{RouterAnswer::Outcome::NoAnswer, ipv6Address, port, {},
                                      Family::Ipv6};
    Holding ipv6;
    if (!ipv6Address.isEmpty() && StillWanted(*work)) {
        Opened pinhole = AskPinhole(*work, port, client, ipv6Unanswered);
        if (pinhole.toTell) Post(*work, pinhole.answer);
        ipv6 = HoldingOf(std::move(pinhole));
    }
    while (ipv4.Held() || ipv6.Held()) {
        Holding* lost = Hold(*work, {&ipv4, &ipv6});
        if (lost == nullptr) break;
        const RouterAnswer lostAnswer = lost->Lost();
        Post(*work, lostAnswer);
        // What the router may still keep of the old opening goes before it is asked once more.
        lost->opened.mapping->Remove();
        lost->opened.mapping.reset();
        Opened again = lostAnswer.family == Family::Ipv4
                           ? Ask(*work, port, lanAddress, lostAnswer)
                           : AskPinhole(*work, port, client, lostAnswer);
        if (again.mapping) Post(*work, again.answer);
        *lost = HoldingOf(std::move(again));
    }
}

}  // namespace

RouterPort::RouterPort(std::chrono::milliseconds recheckInterval, QObject* parent)
    : RouterPort(RealRouterWays(), RouterTimes{recheckInterval, RouterExchangeBound}, parent) {}

RouterPort::RouterPort(std::unique_ptr<RouterWays> ways, RouterTimes times, QObject* parent)
    : QObject(parent), ways_(std::move(ways)), times_(times) {}

RouterPort::~RouterPort() {
    if (!work_) return;
    {
        std::lock_guard<std::mutex> held(work_->lock);
        work_->listener = nullptr;
    }
    LetGo();
    thread_.join();
}

void RouterPort::Open(std::uint16_t port, const QString& ipv6Address) {
    if (work_) return;
    lanAddress_ = LanAddress();
    work_ = std::make_unique<RouterWork>(*ways_, times_);
    work_->listener = this;
    // The thread looks at the stop only under the lock, which it takes first once the stop is set.
    std::lock_guard<std::mutex> held(work_->lock);
    thread_ = std::jthread(Run, work_.get(), port, lanAddress_.toStdString(), ipv6Address);
    work_->letGo = thread_.get_stop_token();
}

void RouterPort::LetGo() {
    if (!work_) return;
    // Under the lock, so that no answer is posted once the game has let go.
    std::lock_guard<std::mutex> held(work_->lock);
    thread_.request_stop();
}

void RouterPort::WatchExchange(std::uint64_t exchange, Clock::time_point began) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(began + times_.exchangeBound - Clock::now());
    QTimer::singleShot(std::max(left, std::chrono::milliseconds{0}), Qt::PreciseTimer, this,
                       [this, exchange] { StopWaiting(exchange); });
}

// The exchange outlasted its bound: the field says what is known, a router that answered
// counting as one that failed, and the thread's late work is dropped: all of it, or, for an
// exchange of the IPv6 opening, that opening's alone.
void RouterPort::StopWaiting(std::uint64_t exchange) {
    RouterAnswer answer;
    {
        std::lock_guard<std::mutex> held(work_->lock);
        if (work_->exchange != exchange || work_->abandoned || work_->letGo.stop_requested()) {
            return;
        }
        answer = work_->overdue;
        const bool ipv6 = answer.family == RouterAnswer::Family::Ipv6;
        if (ipv6 && work_->abandonedIpv6) return;
        (ipv6 ? work_->abandonedIpv6 : work_->abandoned) = true;
        qCInfo(lcReach) << "router exchange" << exchange << "outlasted its bound at"
                        << MsSinceAsked(*work_) << "ms; its late work is dropped";
    }
    if (answer.outcome == RouterAnswer::Outcome::NoAnswer && work_->heard) {
        answer.outcome = RouterAnswer::Outcome::Refused;
    }
    LogAnswer(*work_, answer);
    emit answered(answer);
}
