// SPDX-License-Identifier: MIT
// The router's thread: it asks for the mapping, posts the answer back, looks at the mapping again
// and renews its lease, asks once more when the router drops it, and removes it when told to let
// go. Each exchange with the router is watched from the RouterPort's side, which stops waiting for
// one that outlasts its bound. What the thread shares with the RouterPort lives as long as either
// of them, so that a thread still waiting on a slow router when the game ends harms nothing.
#include "reach/router_port.h"

#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "reach/held_mapping.h"
#include "reach/lan_address.h"
#include "reach/natpmp_mapping.h"
#include "reach/reach_log.h"
#include "reach/upnp_mapping.h"

using Clock = std::chrono::steady_clock;

struct RouterWork {
    std::mutex lock;
    std::condition_variable changed;
    // Who hears the answer; null once it is gone.
    RouterPort* listener = nullptr;
    bool letGo = false;
    bool finished = false;
    // When the router was first asked, for the log's times.
    Clock::time_point asked = Clock::now();
    // Set once any router answers, so that one that then keeps the game waiting is told apart
    // from none at all.
    std::atomic<bool> heard{false};
    // The exchange going on, numbered from one; zero between exchanges.
    std::uint64_t exchange = 0;
    std::uint64_t exchangesBegun = 0;
    // What the field is to say if the exchange going on outlasts its bound.
    RouterAnswer overdue;
    // The game stopped waiting for an exchange: the thread tells nothing more and lets go.
    bool abandoned = false;
};

namespace {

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

// NAT-PMP answers within milliseconds or fails at once, so it is asked first; a NAT-PMP router
// that refuses may still map through UPnP.
Opened AskRouter(std::uint16_t port, const std::string& lanAddress, std::atomic<bool>& heard) {
    Opened natPmp = Answered(Step("NAT-PMP", [&] { return MapWithNatPmp(port, heard); }),
                             QStringLiteral("NAT-PMP"));
    const RouterAnswer::Outcome outcome = natPmp.answer.outcome;
    if (outcome != RouterAnswer::Outcome::Refused && outcome != RouterAnswer::Outcome::NoAnswer) {
        return natPmp;
    }
    Opened upnp = Answered(Step("UPnP", [&] { return MapWithUpnp(port, lanAddress, heard); }),
                           QStringLiteral("UPnP"));
    return upnp.answer.outcome != RouterAnswer::Outcome::NoAnswer ? std::move(upnp)
                                                                  : std::move(natPmp);
}

qint64 MsSinceAsked(const RouterWork& work) { return MsSince(work.asked); }

void Post(RouterWork& work, const RouterAnswer& answer) {
    std::lock_guard<std::mutex> held(work.lock);
    if (work.listener == nullptr || work.letGo || work.abandoned) return;
    qCInfo(lcReach).nospace().noquote()
        << "router answer: " << AnswerWord(answer.outcome)
        << (answer.way.isEmpty() ? QString() : " through " + answer.way)
        << OutsideText(answer.externalAddress, answer.externalPort) << ", at " << MsSinceAsked(work)
        << " ms";
    RouterPort* listener = work.listener;
    QMetaObject::invokeMethod(
        listener, [listener, answer] { emit listener->answered(answer); }, Qt::QueuedConnection);
}

// Numbers the exchange about to begin and has the RouterPort watch it.
void BeginExchange(RouterWork& work, const RouterAnswer& overdue) {
    std::lock_guard<std::mutex> held(work.lock);
    work.exchange = ++work.exchangesBegun;
    work.overdue = overdue;
    if (work.listener == nullptr) return;
    RouterPort* listener = work.listener;
    const std::uint64_t exchange = work.exchange;
    const Clock::time_point began = Clock::now();
    QMetaObject::invokeMethod(
        listener, [listener, exchange, began] { listener->WatchExchange(exchange, began); },
        Qt::QueuedConnection);
}

// False when the game stopped waiting for the exchange or was told to let go meanwhile.
bool EndExchange(RouterWork& work) {
    std::lock_guard<std::mutex> held(work.lock);
    work.exchange = 0;
    return !work.abandoned && !work.letGo;
}

// Asks the router in one exchange; when the game stopped waiting or let go meanwhile, a mapping
// that was made after all is removed again and nothing is to be told.
Opened Ask(RouterWork& work, std::uint16_t port, const std::string& lanAddress,
           const RouterAnswer& overdue) {
    BeginExchange(work, overdue);
    Opened opened = AskRouter(port, lanAddress, work.heard);
    if (!EndExchange(work)) {
        if (opened.mapping) opened.mapping->Remove();
        opened.mapping.reset();
        opened.toTell = false;
    }
    return opened;
}

enum class HoldEnd { LetGo, Lost };

// Holds the mapping, looking at it again every recheck and renewing it on time, until told to let
// go (then it is removed) or until the router no longer forwards it.
HoldEnd Hold(RouterWork& work, HeldMapping& mapping, std::chrono::milliseconds recheck,
             const RouterAnswer& lost) {
    const std::chrono::seconds renewAfter = mapping.RenewAfter();
    Clock::time_point renewAt =
        Clock::now() + (renewAfter.count() == 0 ? LeaseAskedFor * 1000 : renewAfter);
    std::unique_lock<std::mutex> held(work.lock);
    while (!work.changed.wait_until(held, std::min(Clock::now() + recheck, renewAt),
                                    [&work] { return work.letGo; })) {
        held.unlock();
        const bool renewing = renewAfter.count() != 0 && Clock::now() >= renewAt;
        BeginExchange(work, lost);
        const Clock::time_point began = Clock::now();
        const bool forwarded = renewing ? mapping.Renew() : mapping.StillHeld();
        qCInfo(lcReach).nospace() << "router " << (renewing ? "renewal" : "recheck") << ": "
                                  << (forwarded ? "still forwarded" : "no longer forwarded")
                                  << ", in " << MsSince(began) << " ms";
        const bool goOn = EndExchange(work);
        if (!goOn) break;
        if (!forwarded) return HoldEnd::Lost;
        if (renewing) renewAt = Clock::now() + mapping.RenewAfter();
        held.lock();
    }
    if (held.owns_lock()) held.unlock();
    mapping.Remove();
    qCInfo(lcReach) << "router mapping removed: the game let go";
    return HoldEnd::LetGo;
}

void Run(const std::shared_ptr<RouterWork>& work, std::uint16_t port, std::string lanAddress,
         std::chrono::milliseconds recheck) {
    Opened opened = Ask(*work, port, lanAddress, RouterAnswer{});
    if (opened.toTell) Post(*work, opened.answer);
    while (opened.mapping) {
        const RouterAnswer lost{RouterAnswer::Outcome::NoLongerForwarded,
                                opened.answer.externalAddress, opened.answer.externalPort,
                                opened.answer.way};
        if (Hold(*work, *opened.mapping, recheck, lost) == HoldEnd::LetGo) break;
        Post(*work, lost);
        // What the router may still keep of the old mapping goes before it is asked once more.
        opened.mapping->Remove();
        opened.mapping.reset();
        opened = Ask(*work, port, lanAddress, lost);
        if (opened.mapping) Post(*work, opened.answer);
    }
    opened.mapping.reset();
    std::lock_guard<std::mutex> held(work->lock);
    work->finished = true;
    work->changed.notify_all();
}

}  // namespace

RouterPort::RouterPort(std::chrono::milliseconds recheckInterval, QObject* parent)
    : QObject(parent), recheckInterval_(recheckInterval) {}

RouterPort::~RouterPort() {
    if (!work_) return;
    std::unique_lock<std::mutex> held(work_->lock);
    work_->listener = nullptr;
    work_->letGo = true;
    work_->changed.notify_all();
    work_->changed.wait_for(held, LetGoBound, [this] { return work_->finished; });
}

void RouterPort::Open(std::uint16_t port) {
    if (work_) return;
    lanAddress_ = LanAddress();
    work_ = std::make_shared<RouterWork>();
    work_->listener = this;
    // Detached, so that a router that keeps the thread past the game's end cannot hold the
    // program up; the thread owns its share of the work.
    std::thread(Run, work_, port, lanAddress_.toStdString(), recheckInterval_).detach();
}

void RouterPort::LetGo() {
    if (!work_) return;
    std::lock_guard<std::mutex> held(work_->lock);
    work_->letGo = true;
    work_->changed.notify_all();
}

void RouterPort::WatchExchange(std::uint64_t exchange, Clock::time_point began) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(began + RouterExchangeBound - Clock::now());
    QTimer::singleShot(std::max(left, std::chrono::milliseconds{0}), Qt::PreciseTimer, this,
                       [this, exchange] { StopWaiting(exchange); });
}

// The exchange outlasted its bound: the field says what is known, a router that answered
// counting as one that failed, and the thread's late work is dropped.
void RouterPort::StopWaiting(std::uint64_t exchange) {
    RouterAnswer answer;
    {
        std::lock_guard<std::mutex> held(work_->lock);
        if (work_->exchange != exchange || work_->abandoned || work_->letGo) return;
        work_->abandoned = true;
        answer = work_->overdue;
        qCInfo(lcReach) << "router exchange" << exchange << "outlasted its bound at"
                        << MsSinceAsked(*work_) << "ms; its late work is dropped";
    }
    if (answer.outcome == RouterAnswer::Outcome::NoAnswer && work_->heard) {
        answer.outcome = RouterAnswer::Outcome::Refused;
    }
    emit answered(answer);
}
