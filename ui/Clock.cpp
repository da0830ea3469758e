// SPDX-License-Identifier: GPL-3.0-or-later
#include "Clock.h"

#include "Errors.h"

#include <algorithm>

namespace ui {

namespace {
Clock* currentClock = nullptr;
}

Clock::~Clock() {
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

QtClock::QtClock() {
    elapsed_.start();
    wake_.setTimerType(Qt::PreciseTimer);
    wake_.setSingleShot(true);
    QObject::connect(&wake_, &QTimer::timeout, this, [this] {
        // An error that leaves a tick is shown, and the timers go on.
        guarded([this] { serveUntil(now()); });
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
