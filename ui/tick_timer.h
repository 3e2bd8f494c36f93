// SPDX-License-Identifier: MIT
// The precise tick timer: wakes the event loop on the millisecond at which the game is next due.
// Qt's own timers may wake up to a whole millisecond late, which would slow the game by about
// 7 %; on Linux a timerfd armed at the absolute time on the monotonic clock lands within tens of
// microseconds. The timerfd runs with the game's tick period, so that a tick that asks for the
// next one a period later costs no call to the system. Elsewhere a precise QTimer serves.
#pragma once

#include <QObject>
#include <QString>

#include "core/timing.h"

#ifdef Q_OS_LINUX
class QSocketNotifier;
#else
class QTimer;
#endif

class TickTimer : public QObject {
    Q_OBJECT

  public:
    explicit TickTimer(QObject* parent = nullptr);
    ~TickTimer() override;

    // Fires once at the given time of MonotonicNowMs, or at once if it has passed. Should the
    // system refuse the timer, failed says why instead. A handler of fired that asks for neither
    // a time nor a disarm gets no further wake-up.
    void ArmAt(Millis due);
    void Disarm();

  signals:
    void fired();
    void failed(const QString& reason);

  private:
#ifdef Q_OS_LINUX
    // The timerfd's period: a tick falls due on the first millisecond more than TickMs after the
    // one before.
    static constexpr Millis PeriodMs = TickMs + 1;
    static constexpr Millis NotArmed = -1;

    void OnReadable();
    bool Set(Millis due, Millis periodMs);
    int fd_ = -1;
    // When the timerfd next expires, or NotArmed.
    Millis nextExpiry_ = NotArmed;
    // Whether a fired handler has yet to ask for the next time.
    bool awaitingNextTime_ = false;
    int createError_ = 0;  // why the timerfd could not be made, if it could not
    QSocketNotifier* notifier_ = nullptr;
#else
    QTimer* timer_ = nullptr;
#endif
};
