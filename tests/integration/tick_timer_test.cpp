// SPDX-License-Identifier: MIT
// The precise tick timer in a running event loop: it fires once its time has come and never
// before, a time already gone fires at once, and disarming or re-arming replaces what was set.
#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>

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

}  // namespace
