// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The number/text conversions behind scores.ini: the expansion of text into
// digits, the real-number text, the user key, the password text and the
// check digits that seal a best score. All text is Latin-1 bytes; every
// function except the separator look-up is a pure function of its arguments.
namespace store {

// Reads a signed 32-bit decimal integer the way every counter and stored
// number is read back: leading spaces and one sign allowed, nothing after the
// digits. False (and value untouched) for anything else, including overflow.
bool TryParseInt32(std::string_view text, std::int32_t& value);

// Decimal text without sign for non-negative values, "0" for zero.
std::string IntToText(std::int32_t value);

// The decimal separator of the user's regional number format, taken from the
// environment (LC_ALL, LC_NUMERIC, LANG) without touching the global locale;
// "." when none is set or it is not a single byte.
std::string SystemDecimalSeparator();

// "1" followed by each byte's code as three decimal digits, read as a number:
// "" -> 1, "A" -> 1065. Exact up to 19 digits (six bytes); longer text is
// rounded to nearest and text beyond about 1640 bytes gives infinity.
long double FStrToFloat(std::string_view text);

// x rounded half-up to 15 significant digits, in fixed form when the rounded
// value has at most 15 whole digits and is at least 0.0001 ("7.5", "0.0001"),
// else scientific ("1.5E16", "1E-5"). No thousands separators. Infinity is
// "INF", not-a-number "NAN". The one-argument form writes the regional
// separator (SystemDecimalSeparator), the other the separator given.
std::string RealToText(long double x);
std::string RealToText(long double x, std::string_view separator);

// Integer spelled by FStrToFloat of the first three bytes: 1000..1255 for a
// one-byte name, 1000000..1255255 for two, 1000000000..1255255255 otherwise.
std::int32_t UserKey(std::string_view userName);

// The legacy "Pass" text: RealToText(FStrToFloat(password) * PasswordFactor).
std::string EncodePassword(std::string_view password);
std::string EncodePassword(std::string_view password, std::string_view separator);

// Largest n that AddCheckDigit accepts; above it the result leaves int32.
inline constexpr std::int32_t MaxSealable = 21474836;

// n followed by the first digit of its digit sum and the first digit of
// first digit x last digit: 1234 -> 123414. n in 0..MaxSealable, otherwise
// std::out_of_range.
std::int32_t AddCheckDigit(std::int32_t n);
// n without its last two decimal digits; n >= 100, otherwise std::out_of_range.
std::int32_t RemCheckDigit(std::int32_t n);
// True when n >= 100 and its last two digits are the check digits of the rest.
bool CheckDigit(std::int32_t n);

// The stored text of a best score (0..MaxSealable, otherwise
// std::out_of_range): AddCheckDigit(best) XOR mask XOR UserKey(userName).
std::string SealScore(std::int32_t best, std::int32_t mask, std::string_view userName);
// Inverse of SealScore; 0 for an empty, non-integer, edited or foreign text.
std::int32_t UnsealScore(std::string_view text, std::int32_t mask, std::string_view userName);

// The text account creation writes under "Score1" or "Score2":
// UserKey(userName) XOR seed. It unseals to 0 with the matching mask.
std::string SeedScore(std::string_view userName, std::int32_t seed);

} // namespace store
