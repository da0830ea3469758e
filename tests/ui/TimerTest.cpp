// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Timer.h"

#include "support/ManualClock.h"

#include <gtest/gtest.h>
#include <string>

using testing_support::ManualClock;

class TimerTest : public ::testing::Test {
protected:
    TimerTest() { ui::Clock::setCurrent(&clock); }
    ~TimerTest() override { ui::Clock::setCurrent(nullptr); }
    ManualClock clock;
    std::string log;
};

TEST_F(TimerTest, TicksDueAtTheSameInstantRunInTheOrderTheTimersWereLastStarted) {
    // Same-instant ticks are served in start order, and keep that order later.
    ui::Timer v(100), h(100);
    v.onTimer = [&] { log += 'V'; };
    h.onTimer = [&] { log += 'H'; };
    h.setEnabled(true);
    v.setEnabled(true);
    clock.advance(300);
    EXPECT_EQ("HVHVHV", log);
}

TEST_F(TimerTest, RestartingATimerMovesItBehindOneStartedEarlier) {
    // Stopping and starting again counts as the latest start.
    ui::Timer a(100), b(100);
    a.onTimer = [&] { log += 'A'; };
    b.onTimer = [&] { log += 'B'; };
    a.setEnabled(true);
    b.setEnabled(true);
    a.setEnabled(false);
    a.setEnabled(true);
    clock.advance(100);
    EXPECT_EQ("BA", log);
}

TEST_F(TimerTest, SettingTheIntervalRestartsTheCount) {
    // A new interval counts from the moment it is set.
    ui::Timer t(100, true);
    int ticks = 0;
    t.onTimer = [&] { ++ticks; };
    clock.advance(50);
    t.setInterval(200);
    clock.advance(199);
    EXPECT_EQ(0, ticks);
    clock.advance(1);
    EXPECT_EQ(1, ticks);
    clock.advance(400);
    EXPECT_EQ(3, ticks);
}

TEST_F(TimerTest, EnablingARunningTimerChangesNothing) {
    // Only a stopped timer starts its count afresh when enabled.
    ui::Timer t(100, true);
    int ticks = 0;
    t.onTimer = [&] { ++ticks; };
    clock.advance(60);
    t.setEnabled(true);
    clock.advance(40);
    EXPECT_EQ(1, ticks);
}

TEST_F(TimerTest, AHandlerCanStopAnotherTimerDueAtTheSameInstant) {
    // A tick that stops another timer keeps that timer's due tick from running.
    ui::Timer first(100), second(100);
    first.onTimer = [&] {
        log += 'F';
        second.setEnabled(false);
    };
    second.onTimer = [&] { log += 'S'; };
    first.setEnabled(true);
    second.setEnabled(true);
    clock.advance(500);
    EXPECT_EQ("F", log.substr(0, 1));
    EXPECT_EQ(std::string::npos, log.find('S'));
}

TEST_F(TimerTest, TheClockReadsTheDueTimeInsideAHandler) {
    // Handlers see the instant of their own tick, not the end of the advance.
    ui::Timer t(100, true);
    std::vector<std::int64_t> seen;
    t.onTimer = [&] { seen.push_back(clock.now()); };
    clock.advance(350);
    EXPECT_EQ((std::vector<std::int64_t>{100, 200, 300}), seen);
    EXPECT_EQ(350, clock.now());
}
