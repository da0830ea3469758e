// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace ui {

// The UTC time of day in milliseconds, which seeds each of a game's draws.
// One seam: the game windows read it through TimeOfDay::current(), tests
// script it.
class TimeOfDay {
public:
    virtual ~TimeOfDay() = default;
    // 0 ... 86,399,999.
    virtual std::int32_t msOfDay() = 0;

    static TimeOfDay& current();
    static void setCurrent(TimeOfDay* source);
};

// The system's clock.
class SystemTimeOfDay final : public TimeOfDay {
public:
    std::int32_t msOfDay() override;
};

} // namespace ui
