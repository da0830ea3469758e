// SPDX-License-Identifier: GPL-3.0-or-later
#include "Timer.h"

#include "Clock.h"
#include "Errors.h"

namespace ui {

Timer::Timer(int intervalMs, bool enabled) : clock_(Clock::current()), interval_(intervalMs) {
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
        guarded(onTimer);
}

} // namespace ui
