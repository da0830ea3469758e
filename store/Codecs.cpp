// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Codecs.h"

#include "store/StoreConstants.h"

#include <cassert>
#include <clocale>
#include <cmath>
#include <langinfo.h>
#include <locale.h>
#include <stdexcept>

namespace store {

// Turns names, passwords and scores into the text kept in scores.ini, and scores back again.
// FStrToFloat spells bytes as digits; UserKey makes an int32 of the first three, and
// EncodePassword scales the number of the whole password. SealScore adds check digits, then XORs
// with a mask and the user key; UnsealScore undoes the XOR and accepts the result only if
// CheckDigit agrees. The regional locale matters only to the text of fractional or very large
// numbers.
std::string SystemDecimalSeparator() {
    locale_t numeric = newlocale(LC_NUMERIC_MASK, "", locale_t{});
    if (numeric == locale_t{})
        return ".";
    const char* radix = nl_langinfo_l(RADIXCHAR, numeric);
    // Copied before freelocale, because radix points into data that belongs to the locale.
    std::string separator = radix != nullptr ? radix : "";
    freelocale(numeric);

    // Text here is one byte per character; a multi-byte separator cannot be written.
    return separator.size() == 1 ? separator : ".";
}

long double FStrToFloat(std::string_view text) {
    std::string digits = "1";
    digits.reserve(1 + 3 * text.size());
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        digits += static_cast<char>('0' + code / 100);
        digits += static_cast<char>('0' + code / 10 % 10);
        digits += static_cast<char>('0' + code % 10);
    }
    // Six bytes give at most 1255255255255255255, which fits uint64; a seventh would make 22
    // digits and overflow it.
    if (digits.size() <= 19) {
        std::uint64_t exact = 0;
        for (const char c : digits)
            exact = exact * 10 + static_cast<std::uint64_t>(c - '0');
        return static_cast<long double>(exact);
    }
    // Correct rounding of long digit runs; the C locale keeps it independent
    // of whatever the application set globally.
    locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t{});
    if (c == locale_t{})
        throw std::bad_alloc();
    const long double value = strtold_l(digits.c_str(), nullptr, c);
    freelocale(c);
    return value;
}

std::string RealToText(long double x) {
    // Whole numbers never look at the locale.
    if (x == std::trunc(x) && std::fabs(x) < 1e15L)
        return common::RealToText(x, ".");
    return common::RealToText(x, SystemDecimalSeparator());
}

// "AB" gives 1065066. The number is whole and below 1e15, so its text carries no separator and
// parses as an integer. Names that share their first three bytes share a key.
std::int32_t UserKey(std::string_view userName) {
    const std::string text = RealToText(FStrToFloat(userName.substr(0, 3)));
    std::int32_t key = 0;
    [[maybe_unused]] const bool isInteger = TryParseInt32(text, key);
    assert(isInteger); // at most ten digits, below 2^31
    return key;
}

std::string EncodePassword(std::string_view password) {
    return RealToText(FStrToFloat(password) * PasswordFactor);
}

std::string EncodePassword(std::string_view password, std::string_view separator) {
    return RealToText(FStrToFloat(password) * PasswordFactor, separator);
}

std::int32_t AddCheckDigit(std::int32_t n) {
    if (n < 0 || n > MaxSealable)
        throw std::out_of_range("AddCheckDigit: " + IntToText(n) + " has no check digits");
    std::string text = IntToText(n);
    int digitSum = 0;
    for (const char c : text)
        digitSum += c - '0';
    // For 987 the digit sum is 24 and the product 9 x 7 = 63, so '2' and '6' are appended: 98726.
    // MaxSealable becomes 2147483631, still inside int32.
    const int product = (text.front() - '0') * (text.back() - '0');
    text += IntToText(digitSum).front();
    text += IntToText(product).front();
    std::int32_t result = 0;
    [[maybe_unused]] const bool fits = TryParseInt32(text, result);
    assert(fits);
    return result;
}

std::int32_t RemCheckDigit(std::int32_t n) {
    if (n < 100)
        throw std::out_of_range("RemCheckDigit: " + IntToText(n) + " has no check digits");
    const std::string text = IntToText(n);
    std::int32_t result = 0;
    TryParseInt32(std::string_view(text).substr(0, text.size() - 2), result);
    return result;
}

// AddCheckDigit cannot throw here: the largest int32 without its last two digits is exactly
// MaxSealable.
bool CheckDigit(std::int32_t n) {
    return n >= 100 && AddCheckDigit(RemCheckDigit(n)) == n;
}

std::string SealScore(std::int32_t best, std::int32_t mask, std::string_view userName) {
    return IntToText(AddCheckDigit(best) ^ mask ^ UserKey(userName));
}

std::int32_t UnsealScore(std::string_view text, std::int32_t mask, std::string_view userName) {
    std::int32_t v = 0;
    if (!text.empty() && !TryParseInt32(text, v))
        return 0;
    // XOR undoes itself in any order. A wrong mask or name can leave a negative number, which
    // CheckDigit refuses as below 100.
    v = v ^ UserKey(userName) ^ mask;
    return CheckDigit(v) ? RemCheckDigit(v) : 0;
}

// Unsealing with a mask equal to seed cancels everything to 0, which has no check digits and so
// reads as score 0.
std::string SeedScore(std::string_view userName, std::int32_t seed) {
    return IntToText(UserKey(userName) ^ seed);
}

} // namespace store
