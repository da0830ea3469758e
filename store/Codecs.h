// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/NumberText.h"

#include <cstdint>
#include <string>
#include <string_view>

// The number/text conversions behind scores.ini: the expansion of text into
// digits, the real-number text, the user key, the password text and the
// check digits that seal a best score. All text is Latin-1 bytes; every
// function except the separator look-up is a pure function of its arguments.
namespace store {

using common::IntToText;
using common::TryParseInt32;

// The decimal separator of the user's regional number format, taken from the
// environment (LC_ALL, LC_NUMERIC, LANG) without touching the global locale;
// "." when none is set or it is not a single byte.
std::string SystemDecimalSeparator();

// "1" followed by each byte's code as three decimal digits, read as a number:
// "" -> 1, "A" -> 1065. Exact up to 19 digits (six bytes); longer text is
// rounded to nearest and text beyond about 1640 bytes gives infinity.
long double FStrToFloat(std::string_view text);

// RealToText of common/NumberText.h; the one-argument form writes the
// regional separator (SystemDecimalSeparator).
using common::RealToText;
std::string RealToText(long double x);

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
