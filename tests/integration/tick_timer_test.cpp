// SPDX-License-Identifier: MIT
// The precise tick timer in a running event loop: it fires once its time has come and never
// before, a time already gone fires at once, disarming or re-arming replaces what was set, and
// a timer re-armed at each firing keeps to the times asked.
#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <vector>

#include "ui/monotonic_clock.h"
#include "ui/tick_timer.h"

namespace {

// The timer fires once, and not before the time it was armed at.
TEST(TickTimer, FiresOnceAtItsTime) {
    TickTimer timer;
    Millis firedAt = 0;
    QObject::connect(&timer, &TickTimer::fired, [&] { firedAt = MonotonicNowMs(); });
    QSignalSpy fired(&timer, &TickTimer::fired);
    const Millis due = MonotonicNowMs() + 30;
    timer.ArmAt(due);
    ASSERT_TRUE(fired.wait(1'000));
    EXPECT_GE(firedAt, due);
    EXPECT_FALSE(fired.wait(100)) << "it fired a second time";
}

// A time that has already passed fires at the next turn of the event loop.
TEST(TickTimer, TimeAlreadyGoneFiresAtOnce) {
    TickTimer timer;
    QSignalSpy fired(&timer, &TickTimer::fired);
    timer.ArmAt(MonotonicNowMs() - 1'000);
    EXPECT_TRUE(fired.wait(200));
}

// Disarming cancels the wake-up, and arming again replaces the earlier time.
TEST(TickTimer, DisarmAndReArmReplaceTheTime) {
    TickTimer timer;
    QSignalSpy fired(&timer, &TickTimer::fired);
    timer.ArmAt(MonotonicNowMs() + 20);
    timer.Disarm();
    EXPECT_FALSE(fired.wait(150));

    timer.ArmAt(MonotonicNowMs() + 400);
    timer.ArmAt(MonotonicNowMs() + 20);
    EXPECT_TRUE(fired.wait(200));
    EXPECT_FALSE(fired.wait(600)) << "the earlier time still fired";
    EXPECT_EQ(fired.count(), 1);
}

// A handler that asks, at each firing, for the next time one tick period later gets each of them,
// never early, and no more once it stops asking; one that asks for another time gets that one,
// not the period's.
TEST(TickTimer, EachFiringAsksForTheNext) {
    struct Case {
        const char* what;
        Millis step;  // how much later than the time that fired each next time is
    };
    for (const Case c : {Case{"a tick period later", TickMs + 1}, Case{"later than that", 25}}) {
        SCOPED_TRACE(c.what);
        TickTimer timer;
        constexpr int Firings = 8;
        std::vector<Millis> due{MonotonicNowMs() + 20};
        std::vector<Millis> firedAt;
        QObject::connect(&timer, &TickTimer::fired, [&] {
            firedAt.push_back(MonotonicNowMs());
            if (static_cast<int>(firedAt.size()) == Firings) return;
            due.push_back(due.back() + c.step);
            timer.ArmAt(due.back());
        });
        QSignalSpy fired(&timer, &TickTimer::fired);
        timer.ArmAt(due.front());
        ASSERT_TRUE(QTest::qWaitFor([&] { return fired.count() == Firings; }, 2'000));
        for (int i = 0; i < Firings; ++i) EXPECT_GE(firedAt[i], due[i]) << "firing " << i;
        EXPECT_FALSE(fired.wait(100)) << "it fired once more without being asked";
        EXPECT_EQ(fired.count(), Firings);
    }
}

}  // namespace
