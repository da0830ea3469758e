// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <vector>

namespace ui {

class Timer;

// The time base of every ui::Timer. Timers due at the same instant are served
// in the order in which they were last started; a periodic re-arm keeps that
// order. The application runs on a QtClock; tests drive a manual clock.
class Clock {
public:
    virtual ~Clock();

    // Milliseconds since the clock was made.
    virtual std::int64_t now() const = 0;

    // The clock every new Timer uses. Must be set before windows are created.
    static Clock& current();
    static void setCurrent(Clock* clock);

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
};

// Wall-clock time through one precise QTimer armed for the earliest due tick.
// A timer that fell behind (the event loop was blocked) ticks once for all it
// missed, without a burst, and carries on at its own phase, so timers keep
// the order in which they were started.
class QtClock final : public QObject, public Clock {
public:
    QtClock();
    std::int64_t now() const override;

private:
    void scheduleChanged() override;

    QElapsedTimer elapsed_;
    QTimer wake_;
    std::int64_t armedFor_ = -1; // the due time wake_ runs for, while active
};

} // namespace ui
