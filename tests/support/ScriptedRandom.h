// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/Random.h"

#include <deque>
#include <utility>

namespace testing_support {

// Gives the scripted numbers in order; a draw with an empty script, or a
// scripted number outside the bound, fails the test.
class ScriptedRandom final : public ui::Random {
public:
    int below(int bound) override;
    void push(int value) { values_.push_back(value); }
    // A value that is returned whenever the script is empty (a steady cave).
    void setFallback(int value) {
        fallback_ = value;
        hasFallback_ = true;
    }
    void clearFallback() { hasFallback_ = false; }
    std::size_t pending() const { return values_.size(); }
    int lastBound() const { return lastBound_; }
    int draws() const { return draws_; }

private:
    std::deque<int> values_;
    int fallback_ = 0;
    bool hasFallback_ = false;
    int lastBound_ = 0;
    int draws_ = 0;
};

} // namespace testing_support
