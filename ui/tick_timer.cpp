// SPDX-License-Identifier: MIT
// The tick timer on a timerfd (Linux) or a precise QTimer.
#include "ui/tick_timer.h"

#ifdef Q_OS_LINUX
#include <sys/timerfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#else
#include <QTimer>
#include <algorithm>

#include "ui/monotonic_clock.h"
#endif

#ifdef Q_OS_LINUX

namespace {

QString DescribeError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

TickTimer::TickTimer(QObject* parent) : QObject(parent) {
    fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ < 0) {
        createError_ = errno;
        return;
    }
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TickTimer::OnReadable);
}

TickTimer::~TickTimer() {
    delete notifier_;
    if (fd_ >= 0) ::close(fd_);
}

void TickTimer::ArmAt(Millis due) {
    awaitingNextTime_ = false;
    if (fd_ < 0) {
        emit failed(DescribeError(createError_));
        return;
    }
    // During play every tick asks for the next one a period later, where the timer already runs.
    if (due == nextExpiry_) return;
    if (!Set(due, PeriodMs)) emit failed(DescribeError(errno));
}

void TickTimer::Disarm() {
    awaitingNextTime_ = false;
    if (fd_ < 0 || nextExpiry_ == NotArmed) return;
    // Disarming cannot fail on a timerfd that exists with a zero time.
    Set(0, 0);
}

// Starts the timer at due, then every periodMs; a due of 0 stops it.
bool TickTimer::Set(Millis due, Millis periodMs) {
    itimerspec wakeAt{};
    wakeAt.it_value.tv_sec = static_cast<time_t>(due / 1000);
    wakeAt.it_value.tv_nsec = static_cast<long>((due % 1000) * 1'000'000);
    wakeAt.it_interval.tv_nsec = static_cast<long>(periodMs * 1'000'000);
    // A time of zero would disarm the timer instead of firing it.
    if (due <= 0 && periodMs > 0) wakeAt.it_value.tv_nsec = 1;
    if (timerfd_settime(fd_, TFD_TIMER_ABSTIME, &wakeAt, nullptr) != 0) {
        nextExpiry_ = NotArmed;
        return false;
    }
    nextExpiry_ = periodMs > 0 ? std::max<Millis>(due, 0) : NotArmed;
    return true;
}

void TickTimer::OnReadable() {
    std::uint64_t expirations = 0;
    if (::read(fd_, &expirations, sizeof expirations) != sizeof expirations) return;
    // The kernel counts every period that has passed, so the next expiry is that many on.
    if (nextExpiry_ != NotArmed) nextExpiry_ += static_cast<Millis>(expirations) * PeriodMs;
    awaitingNextTime_ = true;
    emit fired();
    // Fired means once: the period goes on only for a handler that asks for it.
    if (awaitingNextTime_) Disarm();
}

#else

TickTimer::TickTimer(QObject* parent) : QObject(parent), timer_(new QTimer(this)) {
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &TickTimer::fired);
}

TickTimer::~TickTimer() = default;

void TickTimer::ArmAt(Millis due) {
    timer_->start(static_cast<int>(std::max<Millis>(0, due - MonotonicNowMs())));
}

void TickTimer::Disarm() { timer_->stop(); }

#endif
