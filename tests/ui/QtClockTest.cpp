// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Clock.h"
#include "ui/Dialogs.h"
#include "ui/Timer.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int Interval = 100;
// Half an interval past a whole number of them: a timer that carried on from
// the end of the stall would tick 50 ms off its beat.
constexpr std::chrono::milliseconds Stall{350};

struct Tick {
    char timer;
    std::int64_t at;
};

} // namespace

// Where the event loop is blocked: between two rounds of ticks (another
// window's handler, the X server) or inside the first timer's own handler.
struct StallCase {
    const char* name;
    bool insideFirstHandler;
};

void PrintTo(const StallCase& c, std::ostream* os) {
    *os << c.name;
}

class QtClockStallTest : public ::testing::TestWithParam<StallCase> {
protected:
    QtClockStallTest() { ui::Clock::setCurrent(&clock); }
    ~QtClockStallTest() override { ui::Clock::setCurrent(nullptr); }

    // Starts h, then v, within one millisecond, so both are due together.
    std::int64_t startTogether(ui::Timer& h, ui::Timer& v) {
        for (;;) {
            const std::int64_t at = clock.now();
            h.setEnabled(true);
            v.setEnabled(true);
            if (clock.now() == at)
                return at;
            h.setEnabled(false);
            v.setEnabled(false);
        }
    }

    // Runs the event loop until `count` ticks were served, at most 10 s.
    void runUntil(std::size_t count) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (ticks.size() >= count)
                loop.quit();
        });
        poll.start(1);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_GE(ticks.size(), count) << "the timers stopped ticking";
    }

    ui::QtClock clock;
    std::vector<Tick> ticks;
};

TEST_P(QtClockStallTest, AfterABlockedLoopTimersKeepTheirOrderAndPhaseAndDoNotBurst) {
    // A late timer ticks once for everything it missed, then carries on at
    // due + k * interval; two timers due together keep the order in which
    // they were started, whichever handler the stall hit.
    ui::Timer h(Interval), v(Interval);
    std::int64_t stallEnded = -1;
    const auto stall = [&] {
        std::this_thread::sleep_for(Stall);
        stallEnded = clock.now();
    };
    h.onTimer = [&] {
        ticks.push_back({'H', clock.now()});
        if (GetParam().insideFirstHandler && ticks.size() == 5)
            stall();
    };
    v.onTimer = [&] { ticks.push_back({'V', clock.now()}); };
    const std::int64_t start = startTogether(h, v);

    runUntil(4);
    if (!GetParam().insideFirstHandler)
        stall();
    runUntil(20);
    h.setEnabled(false);
    v.setEnabled(false);
    ASSERT_GE(stallEnded, 0);

    std::string order;
    for (const Tick& t : ticks)
        order += t.timer;
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(i % 2 ? 'V' : 'H', order[i]) << "tick " << i << " of " << order;

    // No burst: the ticks a timer missed are not made up back to back.
    std::int64_t lastH = -Interval;
    for (const Tick& t : ticks) {
        if (t.timer != 'H')
            continue;
        EXPECT_GE(t.at - lastH, Interval / 10) << "at " << t.at - start << " of " << order;
        lastH = t.at;
    }

    // Phase: after the catch-up round every tick falls on start + k * interval,
    // late only by the loop's wake-up; judged by the median, which one
    // descheduled wake-up cannot move.
    const auto catchUp = std::find_if(ticks.begin(), ticks.end(), [&](const Tick& t) {
        return t.timer == 'H' && t.at >= stallEnded;
    });
    ASSERT_LT(std::distance(ticks.begin(), catchUp) + 2, std::ssize(ticks));
    std::vector<std::int64_t> lateness;
    for (auto it = catchUp + 2; it != ticks.end(); ++it)
        lateness.push_back((it->at - start) % Interval);
    ASSERT_GE(lateness.size(), 6u);
    std::nth_element(lateness.begin(), lateness.begin() + lateness.size() / 2, lateness.end());
    EXPECT_LT(lateness[lateness.size() / 2], Interval / 4);
}

INSTANTIATE_TEST_SUITE_P(QtClock, QtClockStallTest,
                         ::testing::Values(StallCase{"BetweenRounds", false},
                                           StallCase{"InsideTheFirstHandler", true}),
                         [](const ::testing::TestParamInfo<StallCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(QtClockTest, TimersTickBehindARealModalBoxInItsNestedEventLoop) {
    // A modal box runs an event loop of its own; the clock's timers go on
    // ticking inside it, as the logo turns behind Tips, Credits and the
    // confirmation box. The third tick behind the box closes it; a clock that
    // stood still would leave it to the ten-second watchdog.
    ui::QtClock clock;
    ui::Clock::setCurrent(&clock);
    ui::Timer timer(Interval);
    int behindTheBox = 0;
    timer.onTimer = [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (box && ++behindTheBox == 3)
            box->done(QDialog::Accepted);
    };
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            box->done(QDialog::Rejected);
    });
    watchdog.start(10000);
    timer.setEnabled(true);
    ui::QtDialogs dialogs;
    ui::Message box;
    box.text = QStringLiteral("Tips");
    dialogs.message(nullptr, box);
    timer.setEnabled(false);
    ui::Clock::setCurrent(nullptr);
    EXPECT_EQ(3, behindTheBox);
}
