// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace testing_support {

// Scripted draws, as the times of day that seed them: each pushed value is
// turned into a time of day whose draw gives it. A game draws below 9 (the
// cave's first direction) and below 999,999,999 (the step, of which only the
// last two digits count), so a time of day is found whose draw below 9 is the
// value, when it is below 9, and whose large draw ends in the value's last two
// digits. A draw with an empty script and no fallback fails the test. No Qt:
// the core's host and the windows' time of day both draw from it.
class DrawScript {
public:
    void push(int value) { values_.push_back(value); }
    // A value that is drawn whenever the script is empty (a steady cave).
    void setFallback(int value) {
        fallback_ = value;
        hasFallback_ = true;
    }
    void clearFallback() { hasFallback_ = false; }
    std::size_t pending() const { return values_.size(); }
    int draws() const { return draws_; }

    // The time of day of the next draw.
    std::int32_t next();

    // The first time of day from `from` on whose draws give `value` as above.
    static std::int32_t timeOfDayFor(int value, std::int32_t from = 0);

private:
    std::deque<int> values_;
    int fallback_ = 0;
    bool hasFallback_ = false;
    int draws_ = 0;
};

} // namespace testing_support
