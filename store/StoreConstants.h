// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// Fixed for every build that shares a scores.ini: a file written with other
// values reads back with every best score at 0 and every legacy password wrong.
namespace store {

// Multiplies the password expansion. Small enough that five-byte passwords
// (16 digits) stay exact in a 64-bit mantissa and four-byte ones stay within
// the 15 digits that RealToText writes as a plain integer.
inline constexpr int PasswordFactor = 37;

// XOR masks of the sealed best scores (bit 31 clear, so a sealed text is never
// negative); distinct from the masks the score page uses on the wire.
inline constexpr std::int32_t Score1Mask = 0x35C7A1E3;
inline constexpr std::int32_t Score2Mask = 0x0E94D26B;

// Written XOR the user key at account creation; Seed XOR Mask fails
// CheckDigit, so a new account's best scores read as 0.
inline constexpr std::int32_t Score1Seed = 0x2B1F7C4D;
inline constexpr std::int32_t Score2Seed = 0x47A3E519;

} // namespace store
