// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace core {

// Milliseconds in a day: a time of day, the seed of a draw, is below this.
inline constexpr std::int32_t MsPerDay = 86'400'000;

// The game's random step: a whole number n with 0 <= n < bound, a function of
// the seed alone, so that two draws in the same millisecond agree and a
// recorded run draws again what it drew. SplitMix64's finaliser mixes the
// seed; the top 32 bits of the mix, multiplied by the bound, give n in their
// top half (multiply-shift: no division, and no bias worth a thought at the
// game's bounds). Pinned by golden values in the tests: changing this changes
// every cave.
constexpr std::int32_t draw(std::uint64_t seed, std::int32_t bound) {
    std::uint64_t z = seed + 0x9E3779B97F4A7C15u;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    z ^= z >> 31;
    return static_cast<std::int32_t>(((z >> 32) * static_cast<std::uint64_t>(bound)) >> 32);
}

} // namespace core
