// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Clock.h"

#include <algorithm>

namespace core {

Clock::~Clock() {
    for (Timer* timer : running_)
        timer->running_ = false;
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
        std::int64_t skipped = 0;
        if (next <= began) {
            skipped = (began - next) / interval + 1;
            next += skipped * interval;
        }
        timer->due_ = next;
        if (tap_)
            tap_->tickServed(*timer, due, std::max(began, due), skipped);
        enterTick(due);
        scheduleChanged();
        timer->fire();
    }
}

void Clock::start(Timer& timer) {
    const std::int64_t at = now();
    if (tap_)
        tap_->timerStarted(timer, at);
    timer.due_ = at + timer.interval_;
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

Timer::Timer(Clock& clock, int intervalMs, bool enabled) : clock_(clock), interval_(intervalMs) {
    setEnabled(enabled);
}

Timer::~Timer() {
    clock_.stop(*this);
}

void Timer::setInterval(int ms) {
    interval_ = ms;
    if (enabled_)
        clock_.start(*this);
}

void Timer::setEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    if (enabled)
        clock_.start(*this);
    else
        clock_.stop(*this);
}

void Timer::fire() {
    if (onTimer)
        onTimer();
}

void ManualClock::advance(std::int64_t ms) {
    advanceTo(now_ + ms);
}

void ManualClock::advanceTo(std::int64_t until) {
    serveUntil(until);
    now_ = std::max(now_, until);
}

} // namespace core
