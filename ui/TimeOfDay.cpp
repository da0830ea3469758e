// SPDX-License-Identifier: GPL-3.0-or-later
#include "TimeOfDay.h"

#include "common/EpochMs.h"
#include "core/Draw.h"

#include <QtGlobal>

namespace ui {

namespace {
// Serves the time of day from one replaceable global source, which must be set before current() is
// called and is not owned here.
TimeOfDay* currentSource = nullptr;
}

TimeOfDay& TimeOfDay::current() {
    Q_ASSERT_X(currentSource, "ui::TimeOfDay", "no time of day set");
    return *currentSource;
}

void TimeOfDay::setCurrent(TimeOfDay* source) {
    currentSource = source;
}

std::int32_t SystemTimeOfDay::msOfDay() {
    // The remainder stays below one day, so it fits 32 bits.
    return static_cast<std::int32_t>(common::epochMs() % core::MsPerDay);
}

} // namespace ui
