// SPDX-License-Identifier: GPL-3.0-or-later
#include "Rng.h"

namespace skarrow::draw {

double Rng::next() {
    // xorshift32
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    // The top 24 bits over 2^24: at most 16777215 / 16777216, so never 1.
    return static_cast<double>(state_ >> 8) / 16777216.0;
}

} // namespace skarrow::draw
