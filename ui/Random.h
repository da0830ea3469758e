// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace ui {

// Whole numbers below a bound, for the cave and the blocks. One seam: the
// game draws through Random::current(), tests script the draws.
class Random {
public:
    virtual ~Random() = default;
    // A uniform whole number n with 0 <= n < bound.
    virtual int below(int bound) = 0;

    static Random& current();
    static void setCurrent(Random* random);
};

// Reseeded before every draw from the UTC time of day in milliseconds, so two
// draws in the same millisecond give the same number.
class ClockSeededRandom final : public Random {
public:
    int below(int bound) override;
};

} // namespace ui
