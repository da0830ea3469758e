// SPDX-License-Identifier: GPL-3.0-or-later
#include "Timer.h"

#include "Clock.h"
#include "Errors.h"

namespace ui {

// Binds to the clock that is current at construction; firing without a handler does nothing.
Timer::Timer(int intervalMs, bool enabled) : core::Timer(Clock::current(), intervalMs, enabled) {}

void Timer::fire() {
    if (onTimer)
        guarded(onTimer);
}

} // namespace ui
