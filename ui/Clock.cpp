// SPDX-License-Identifier: GPL-3.0-or-later
#include "Clock.h"

#include "Timer.h"

#include <algorithm>

namespace ui {

namespace {
Clock* currentClock = nullptr;
}

Clock::~Clock() {
    for (Timer* timer : running_)
        timer->running_ = false;
    if (currentClock == this)
        currentClock = nullptr;
}

Clock& Clock::current() {
    Q_ASSERT_X(currentClock, "ui::Clock", "no clock set");
    return *currentClock;
}

void Clock::setCurrent(Clock* clock) {
    currentClock = clock;
}

Timer* Clock::earliest() const {
    Timer* best = nullptr;
    for (Timer* timer : running_) {
        if (!best || timer->due_ < best->due_ ||
            (timer->due_ == best->due_ && timer->order_ < best->order_))
            best = timer;
    }
    return best;
}

std::int64_t Clock::nextDue() const {
    const Timer* timer = earliest();
    return timer ? timer->due_ : -1;
}

void Clock::serveUntil(std::int64_t until) {
    // Lateness is judged against the instant this round of ticks began, not
    // the time after the handlers before it: a slow handler must not push
    // the timers served after it off their beat, or the order of two timers
    // could swap for the rest of a run.
    const std::int64_t began = now();
    // Re-entrant: a handler may open a modal box whose event loop serves
    // further ticks, so each tick is re-armed before its handler runs.
    while (Timer* timer = earliest()) {
        if (timer->due_ > until)
            break;
        const std::int64_t due = timer->due_;
        // A late timer ticks once for all it missed and keeps its phase: the
        // next due is the first of due + k * interval after the stall.
        const std::int64_t interval = std::max(1, timer->interval_);
        std::int64_t next = due + interval;
        if (next <= began)
            next += (began - next) / interval * interval + interval;
        timer->due_ = next;
        enterTick(due);
        scheduleChanged();
        timer->fire();
    }
}

void Clock::start(Timer& timer) {
    timer.due_ = now() + timer.interval_;
    timer.order_ = ++starts_;
    if (!timer.running_) {
        timer.running_ = true;
        running_.push_back(&timer);
    }
    scheduleChanged();
}

void Clock::stop(Timer& timer) {
    if (!timer.running_)
        return;
    timer.running_ = false;
    running_.erase(std::remove(running_.begin(), running_.end(), &timer), running_.end());
    scheduleChanged();
}

QtClock::QtClock() {
    elapsed_.start();
    wake_.setTimerType(Qt::PreciseTimer);
    wake_.setSingleShot(true);
    QObject::connect(&wake_, &QTimer::timeout, this, [this] {
        serveUntil(now());
        scheduleChanged();
    });
}

std::int64_t QtClock::now() const {
    return elapsed_.elapsed();
}

void QtClock::scheduleChanged() {
    const std::int64_t due = nextDue();
    if (due < 0) {
        wake_.stop();
        return;
    }
    // Timers sharing a beat ask for the same instant each time one of them
    // is re-armed; restarting the wake for it again costs a timer
    // registration with the event loop for nothing.
    if (wake_.isActive() && due == armedFor_)
        return;
    armedFor_ = due;
    wake_.start(static_cast<int>(std::max<std::int64_t>(0, due - now())));
}

} // namespace ui
