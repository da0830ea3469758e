// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace core {

class Timer;

// Sees every clock reading the timers of a clock make, for a record of a run.
class ClockTap {
public:
    virtual ~ClockTap() = default;
    // A timer was started (enabled, or its interval set while enabled) at `now`.
    virtual void timerStarted(const Timer& timer, std::int64_t now) = 0;
    // A tick due at `due` is served at `served`; `skipped` beats of it were
    // missed (a stall), for which it ticks only this once.
    virtual void tickServed(const Timer& timer, std::int64_t due, std::int64_t served,
                            std::int64_t skipped) = 0;
};

// The time base of a core's timers, given to each timer: there is no
// process-wide clock, so that many cores can run side by side. Timers due at
// the same instant are served in the order in which they were last started;
// a periodic re-arm keeps that order. A timer that fell behind ticks once for
// all it missed, without a burst, and keeps its phase.
class Clock {
public:
    Clock() = default;
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;
    virtual ~Clock();

    // Milliseconds since the clock was made.
    virtual std::int64_t now() const = 0;

    void setTap(ClockTap* tap) { tap_ = tap; }

protected:
    // Serves, earliest first, every timer due at or before `until`.
    void serveUntil(std::int64_t until);
    // The due time of the next timer, or -1 when none runs.
    std::int64_t nextDue() const;
    // Called while a tick is served, with its due time, before its handler runs.
    virtual void enterTick(std::int64_t due) { (void)due; }
    // The set of running timers or a due time has changed.
    virtual void scheduleChanged() {}

private:
    friend class Timer;
    void start(Timer& timer);
    void stop(Timer& timer);
    Timer* earliest() const;

    std::vector<Timer*> running_;
    std::uint64_t starts_ = 0;
    ClockTap* tap_ = nullptr;
};

// A periodic timer with an interval in milliseconds and an enabled switch.
class Timer {
public:
    Timer(Clock& clock, int intervalMs, bool enabled = false);
    virtual ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    std::function<void()> onTimer;

    int interval() const { return interval_; }
    // Restarts the count when the timer runs.
    void setInterval(int ms);

    bool enabled() const { return enabled_; }
    // Enabling a running timer changes nothing; enabling a stopped one starts its count.
    void setEnabled(bool enabled);

protected:
    // Runs the handler; a toolkit's timer may guard it.
    virtual void fire();

private:
    friend class Clock;

    Clock& clock_;
    int interval_;
    bool enabled_ = false;
    bool running_ = false; // registered with the clock
    std::int64_t due_ = 0;
    std::uint64_t order_ = 0;
};

// A clock that moves only when it is told to: tests, and the re-run of a
// recorded game.
class ManualClock final : public Clock {
public:
    std::int64_t now() const override { return now_; }
    // Serves every tick due within the next `ms` milliseconds, in time order.
    void advance(std::int64_t ms);
    // Serves every tick due up to `until` and stands there.
    void advanceTo(std::int64_t until);

private:
    void enterTick(std::int64_t due) override { now_ = due; }
    std::int64_t now_ = 0;
};

} // namespace core
