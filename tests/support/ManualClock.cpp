// SPDX-License-Identifier: GPL-3.0-or-later
#include "ManualClock.h"

namespace testing_support {

// Both ways of moving time have serveUntil run the due ticks: advance at their own times, stall
// all late.
void ManualClock::advance(std::int64_t ms) {
    const std::int64_t until = now_ + ms;
    serveUntil(until);
    now_ = until;
}

void ManualClock::stall(std::int64_t ms) {
    now_ += ms;
    stalled_ = true;
    serveUntil(now_);
    stalled_ = false;
}

} // namespace testing_support
