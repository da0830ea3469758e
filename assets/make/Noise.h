// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace skarrow::draw {

// Value noise built on an integer hash, so the art comes out byte for byte the
// same on every machine and every run (unlike rand()).
class Noise {
public:
    explicit Noise(std::uint32_t seed) : seed_(seed) {}

    // A repeatable number in [0, 1) for one lattice point.
    double hash(int x, int y) const;
    // Smoothly interpolated noise in [0, 1); one unit is one lattice cell.
    double value(double x, double y) const;
    // Sum of octaves of value(), each twice as fine and half as strong; in [0, 1).
    double fbm(double x, double y, int octaves) const;

private:
    std::uint32_t seed_;
};

} // namespace skarrow::draw
