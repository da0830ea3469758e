// SPDX-License-Identifier: GPL-3.0-or-later
#include "Noise.h"

#include <cmath>

namespace skarrow::draw {

namespace {

// Turns integer lattice points into repeatable numbers, blends the four around a position into
// smooth noise, and sums finer and fainter copies of it. The seed is the only state, so results do
// not depend on call order.
std::uint32_t mix(std::uint32_t h) {
    h ^= h >> 16;
    h *= 0x7feb352dU;
    h ^= h >> 15;
    h *= 0x846ca68bU;
    h ^= h >> 16;
    return h;
}

double smooth(double t) {
    return t * t * (3.0 - 2.0 * t);
}

} // namespace

double Noise::hash(int x, int y) const {
    const std::uint32_t h = mix(static_cast<std::uint32_t>(x) * 0x9e3779b1U ^
                                mix(static_cast<std::uint32_t>(y) + seed_ * 0x85ebca6bU));
    // Keeps the top 24 bits, so the largest result is 16777215 / 16777216, just below 1.
    return static_cast<double>(h >> 8) / 16777216.0;
}

double Noise::value(double x, double y) const {
    // Floor rather than truncation keeps negative positions continuous: -0.25 falls in cell -1 at
    // 0.75.
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    const int ix = static_cast<int>(fx);
    const int iy = static_cast<int>(fy);
    const double tx = smooth(x - fx);
    const double ty = smooth(y - fy);
    const double top = hash(ix, iy) + (hash(ix + 1, iy) - hash(ix, iy)) * tx;
    const double bottom = hash(ix, iy + 1) + (hash(ix + 1, iy + 1) - hash(ix, iy + 1)) * tx;
    return top + (bottom - top) * ty;
}

double Noise::fbm(double x, double y, int octaves) const {
    double sum = 0.0;
    double weight = 0.5;
    double total = 0.0;
    for (int i = 0; i < octaves; ++i) {
        sum += weight * value(x, y);
        total += weight;
        x = x * 2.0 + 17.3;
        y = y * 2.0 + 5.1;
        weight *= 0.5;
    }
    // Three octaves weigh 0.875 together, and dividing restores the full range; octaves must be at
    // least 1.
    return sum / total;
}

} // namespace skarrow::draw
