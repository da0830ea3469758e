// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The number texts of scores.ini and the game's captions, as the game and the
// score page both write and read them. Pure functions: the decimal separator
// is always given, never looked up.
namespace common {

// Reads a signed 32-bit decimal integer the way every counter and stored
// number is read back: leading spaces and one sign allowed, nothing after the
// digits. False (and value untouched) for anything else, including overflow.
bool TryParseInt32(std::string_view text, std::int32_t& value);

// Decimal text, "-" before a negative value, "0" for zero.
std::string IntToText(std::int32_t value);

// x rounded half-up to 15 significant digits, in fixed form when the rounded
// value has at most 15 whole digits and is at least 0.0001 ("7.5", "0.0001"),
// else scientific ("1.5E16", "1E-5"), with `separator` before the fraction.
// No thousands separators. Infinity is "INF", not-a-number "NAN".
std::string RealToText(long double x, std::string_view separator);

} // namespace common
