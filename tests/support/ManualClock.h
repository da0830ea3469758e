// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/Clock.h"

namespace testing_support {

// A clock that moves only when a test advances it.
class ManualClock final : public ui::Clock {
public:
    std::int64_t now() const override { return now_; }
    // Serves every tick due within the next `ms` milliseconds, in time order.
    void advance(std::int64_t ms);

private:
    void enterTick(std::int64_t due) override { now_ = due; }
    std::int64_t now_ = 0;
};

} // namespace testing_support
