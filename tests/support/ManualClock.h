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
    // Jumps `ms` at once, as a blocked event loop does, then serves what fell
    // due: a timer that missed beats ticks once, late, and says how many it
    // skipped; the clock reads the end of the stall meanwhile.
    void stall(std::int64_t ms);

private:
    void enterTick(std::int64_t due) override {
        if (!stalled_)
            now_ = due;
    }
    std::int64_t now_ = 0;
    bool stalled_ = false;
};

} // namespace testing_support
