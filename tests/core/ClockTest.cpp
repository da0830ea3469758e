// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Clock.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using core::ManualClock;

class TimerTest : public ::testing::Test {
protected:
    ManualClock clock;
    std::string log;
};

TEST_F(TimerTest, TicksDueAtTheSameInstantRunInTheOrderTheTimersWereLastStarted) {
    // Same-instant ticks are served in start order, and keep that order later.
    core::Timer v(clock, 100), h(clock, 100);
    v.onTimer = [&] { log += 'V'; };
    h.onTimer = [&] { log += 'H'; };
    h.setEnabled(true);
    v.setEnabled(true);
    clock.advance(300);
    EXPECT_EQ("HVHVHV", log);
}

TEST_F(TimerTest, RestartingATimerMovesItBehindOneStartedEarlier) {
    // Stopping and starting again counts as the latest start.
    core::Timer a(clock, 100), b(clock, 100);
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
    core::Timer t(clock, 100, true);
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

TEST_F(TimerTest, SettingTheIntervalOfARunningTimerCountsAsItsLatestStart) {
    // The crash sets the scroll's interval: from then on a scroll due with a
    // vertical tick comes after it.
    core::Timer a(clock, 100), b(clock, 100);
    a.onTimer = [&] { log += 'A'; };
    b.onTimer = [&] { log += 'B'; };
    a.setEnabled(true);
    b.setEnabled(true);
    a.setInterval(100);
    clock.advance(200);
    EXPECT_EQ("BABA", log);
}

TEST_F(TimerTest, EnablingARunningTimerChangesNothing) {
    // Only a stopped timer starts its count afresh when enabled.
    core::Timer t(clock, 100, true);
    int ticks = 0;
    t.onTimer = [&] { ++ticks; };
    clock.advance(60);
    t.setEnabled(true);
    clock.advance(40);
    EXPECT_EQ(1, ticks);
}

TEST_F(TimerTest, AHandlerCanStopAnotherTimerDueAtTheSameInstant) {
    // A tick that stops another timer keeps that timer's due tick from running.
    core::Timer first(clock, 100), second(clock, 100);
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
    core::Timer t(clock, 100, true);
    std::vector<std::int64_t> seen;
    t.onTimer = [&] { seen.push_back(clock.now()); };
    clock.advance(350);
    EXPECT_EQ((std::vector<std::int64_t>{100, 200, 300}), seen);
    EXPECT_EQ(350, clock.now());
}

namespace {

// What a record of a run would keep of the clock.
struct TapLog final : core::ClockTap {
    std::vector<std::string> lines;
    void timerStarted(const core::Timer& timer, std::int64_t now) override {
        lines.push_back("start " + std::to_string(timer.interval()) + " at " + std::to_string(now));
    }
    void tickServed(const core::Timer&, std::int64_t due, std::int64_t served,
                    std::int64_t skipped) override {
        lines.push_back("tick " + std::to_string(due) + " served " + std::to_string(served) +
                        " skipped " + std::to_string(skipped));
    }
};

// A clock whose time jumps past several beats at once, as a stalled event
// loop's does.
class StallingClock final : public core::Clock {
public:
    std::int64_t now() const override { return now_; }
    void stallTo(std::int64_t at) {
        now_ = at;
        serveUntil(at);
    }
    using Clock::nextDue;
    // How often the clock heard that its timers changed, which a toolkit's
    // clock needs to set its wake-up.
    int changes = 0;

private:
    void scheduleChanged() override { ++changes; }
    std::int64_t now_ = 0;
};

} // namespace

TEST(ClockTapTest, SeesEveryStartAndEveryTickWithItsDueAndServedTimeAndTheBeatsAStallSkipped) {
    // A stall of 350 ms serves the tick due at 100 once, at 350, skipping the
    // beats of 200 and 300; the timer keeps its phase and ticks next at 400.
    StallingClock clock;
    TapLog tap;
    clock.setTap(&tap);
    core::Timer t(clock, 100);
    int ticks = 0;
    t.onTimer = [&] { ++ticks; };
    t.setEnabled(true);
    clock.stallTo(350);
    clock.stallTo(400);
    t.setInterval(200);
    EXPECT_EQ(2, ticks);
    EXPECT_EQ((std::vector<std::string>{"start 100 at 0", "tick 100 served 350 skipped 2",
                                        "tick 400 served 400 skipped 0", "start 200 at 400"}),
              tap.lines);
}

TEST(ClockScheduleTest, TheClockHearsOfEveryStartAndStopAndKnowsTheNextDueTime) {
    // A toolkit's clock wakes for the earliest due tick and sleeps (-1) when
    // no timer runs; every start and stop changes that.
    StallingClock clock;
    EXPECT_EQ(-1, clock.nextDue());
    core::Timer a(clock, 100), b(clock, 250);
    a.setEnabled(true);
    EXPECT_EQ(1, clock.changes);
    EXPECT_EQ(100, clock.nextDue());
    b.setEnabled(true);
    EXPECT_EQ(2, clock.changes);
    EXPECT_EQ(100, clock.nextDue());
    a.setEnabled(false);
    EXPECT_EQ(3, clock.changes);
    EXPECT_EQ(250, clock.nextDue());
    b.setEnabled(false);
    EXPECT_EQ(4, clock.changes);
    EXPECT_EQ(-1, clock.nextDue());
}
