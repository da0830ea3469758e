// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace skarrow::draw {

// A small deterministic random sequence for scattering details.
class Rng {
public:
    explicit Rng(std::uint32_t seed) : state_(seed ? seed : 1u) {}

    // Next number in [0, 1).
    double next();
    double range(double low, double high) { return low + (high - low) * next(); }

private:
    std::uint32_t state_;
};

} // namespace skarrow::draw
