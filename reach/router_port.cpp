// SPDX-License-Identifier: MIT
// The router's thread: it asks for the mapping, posts the answer back, renews the lease and
// removes the mapping when told to let go. What it shares with the RouterPort lives as long as
// either of them, so that a thread still waiting on a slow router when the game ends harms nothing.
#include "reach/router_port.h"

#include <QMetaObject>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "reach/held_mapping.h"
#include "reach/lan_address.h"
#include "reach/natpmp_mapping.h"
#include "reach/upnp_mapping.h"

struct RouterWork {
    std::mutex lock;
    std::condition_variable changed;
    // Who hears the answer; null once it is gone.
    RouterPort* listener = nullptr;
    bool letGo = false;
    bool finished = false;
};

namespace {

struct Opened {
    RouterAnswer answer;
    std::unique_ptr<HeldMapping> mapping;
};

// What one way of asking came to, as the answer to tell; nothing where it came to nothing.
std::optional<Opened> Answered(MappingAttempt attempt, const QString& way) {
    switch (attempt.outcome) {
        case MappingAttempt::Outcome::Mapped:
            return Opened{{RouterAnswer::Outcome::Opened,
                           QString::fromStdString(attempt.externalAddress), attempt.externalPort,
                           way},
                          std::move(attempt.mapping)};
        case MappingAttempt::Outcome::SharedAddress:
            return Opened{{RouterAnswer::Outcome::SharedAddress, {}, 0, way}, nullptr};
        case MappingAttempt::Outcome::Failed:
            break;
    }
    return std::nullopt;
}

// NAT-PMP answers within milliseconds or fails at once, so it is asked first.
Opened AskRouter(std::uint16_t port, const std::string& lanAddress) {
    if (std::optional<Opened> opened = Answered(MapWithNatPmp(port), QStringLiteral("NAT-PMP"))) {
        return std::move(*opened);
    }
    if (std::optional<Opened> opened =
            Answered(MapWithUpnp(port, lanAddress), QStringLiteral("UPnP"))) {
        return std::move(*opened);
    }
    return {};
}

void Post(RouterWork& work, const RouterAnswer& answer) {
    std::lock_guard<std::mutex> held(work.lock);
    if (work.listener == nullptr || work.letGo) return;
    RouterPort* listener = work.listener;
    QMetaObject::invokeMethod(
        listener, [listener, answer] { emit listener->answered(answer); }, Qt::QueuedConnection);
}

// Holds the mapping, renewing it on time, until told to let go; then removes it.
void HoldUntilLetGo(RouterWork& work, HeldMapping& mapping) {
    std::unique_lock<std::mutex> held(work.lock);
    while (!work.letGo) {
        const std::chrono::seconds renewAfter = mapping.RenewAfter();
        if (renewAfter.count() == 0) {
            work.changed.wait(held, [&work] { return work.letGo; });
            break;
        }
        if (work.changed.wait_for(held, renewAfter, [&work] { return work.letGo; })) break;
        held.unlock();
        mapping.Renew();
        held.lock();
    }
    held.unlock();
    mapping.Remove();
}

void Run(const std::shared_ptr<RouterWork>& work, std::uint16_t port, std::string lanAddress) {
    Opened opened = AskRouter(port, lanAddress);
    Post(*work, opened.answer);
    if (opened.mapping) HoldUntilLetGo(*work, *opened.mapping);
    opened.mapping.reset();
    std::lock_guard<std::mutex> held(work->lock);
    work->finished = true;
    work->changed.notify_all();
}

}  // namespace

RouterPort::RouterPort(QObject* parent) : QObject(parent) {}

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
    std::thread(Run, work_, port, lanAddress_.toStdString()).detach();
}

void RouterPort::LetGo() {
    if (!work_) return;
    std::lock_guard<std::mutex> held(work_->lock);
    work_->letGo = true;
    work_->changed.notify_all();
}
