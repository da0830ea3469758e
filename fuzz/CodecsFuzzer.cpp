// SPDX-License-Identifier: GPL-3.0-or-later
// The score codecs on random text and numbers, each held to a rule that is
// checked here without the codec's own arithmetic: the expansion and the user
// key against exact 128-bit integers, the password text against integer
// rounding, the real-number text against its grammar and strtold, the seal
// against its inverse, and the integer reader against a plain one.
#include "fuzz/Check.h"
#include "store/Codecs.h"
#include "store/StoreConstants.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <string_view>

namespace {

using fuzz::Require;
using u128 = unsigned __int128;

constexpr std::size_t MaxText = 2048;
// Bytes whose expansion (1 + 3 per byte digits) still fits 128 bits.
constexpr std::size_t MaxExactBytes = 12;
constexpr int MaxFixedDigits = 15;

u128 Expansion(std::string_view text) {
    u128 n = 1;
    for (const char c : text)
        n = n * 1000 + static_cast<unsigned char>(c);
    return n;
}

std::string Decimal(u128 n) {
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(n % 10)));
        n /= 10;
    } while (n != 0);
    return digits;
}

// The text of a positive integer rounded half-up to 15 significant digits.
std::string IntegerText(u128 n) {
    std::string digits = Decimal(n);
    if (digits.size() <= MaxFixedDigits)
        return digits;
    int places = static_cast<int>(digits.size());
    const bool up = digits[MaxFixedDigits] >= '5';
    digits.resize(MaxFixedDigits);
    if (up) {
        u128 kept = 0;
        for (const char c : digits)
            kept = kept * 10 + static_cast<unsigned>(c - '0');
        digits = Decimal(kept + 1);
        if (digits.size() > MaxFixedDigits) {
            digits.resize(MaxFixedDigits);
            ++places;
        }
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    std::string text(1, digits[0]);
    if (digits.size() > 1)
        text += "." + digits.substr(1);
    return text + "E" + std::to_string(places - 1);
}

std::string WithSeparator(std::string text, std::string_view separator) {
    if (const auto dot = text.find('.'); dot != std::string::npos)
        text.replace(dot, 1, separator);
    return text;
}

bool AllDigits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// The shape RealToText promises: no sign but '-', at most 15 significant
// digits, no trailing zeros after the point, fixed form only for 1E-4 <= |x| < 1E15.
void CheckRealGrammar(std::string_view text) {
    if (text.starts_with('-'))
        text.remove_prefix(1);
    if (text == "INF" || text == "NAN" || text == "0")
        return;
    const std::size_t e = text.find('E');
    const std::string_view number = text.substr(0, e);
    const std::size_t dot = number.find('.');
    const std::string_view whole = number.substr(0, dot);
    const std::string_view fraction =
        dot == std::string_view::npos ? std::string_view{} : number.substr(dot + 1);
    Require(AllDigits(whole), "real text: no whole digits");
    Require(dot == std::string_view::npos || (AllDigits(fraction) && fraction.back() != '0'),
            "real text: empty fraction or trailing zero");
    if (e != std::string_view::npos) {
        std::string_view exponent = text.substr(e + 1);
        const bool negative = exponent.starts_with('-');
        if (negative)
            exponent.remove_prefix(1);
        Require(whole.size() == 1 && whole != "0", "real text: scientific form not d.ddd");
        Require(fraction.size() + 1 <= MaxFixedDigits, "real text: over 15 digits");
        Require(AllDigits(exponent) && exponent.front() != '0', "real text: bad exponent");
        Require(negative ? std::stoi(std::string(exponent)) >= 5
                         : std::stoi(std::string(exponent)) >= MaxFixedDigits,
                "real text: scientific form for a number the fixed form takes");
        return;
    }
    Require(whole.size() <= MaxFixedDigits, "real text: over 15 whole digits");
    if (whole == "0") {
        const std::size_t zeros = fraction.find_first_not_of('0');
        Require(!fraction.empty() && zeros <= 3, "real text: fixed form below 1E-4");
        Require(fraction.size() - zeros <= MaxFixedDigits, "real text: over 15 digits");
    } else {
        Require(whole.front() != '0', "real text: leading zero");
        Require(whole.size() + fraction.size() <= MaxFixedDigits, "real text: over 15 digits");
    }
}

// How many places the text's first digit stands before the point (E in
// d.ddd x 10^(E-1)); the text is one that CheckRealGrammar accepted.
int DecimalPlaces(std::string_view text) {
    if (text.starts_with('-'))
        text.remove_prefix(1);
    if (const std::size_t e = text.find('E'); e != std::string_view::npos)
        return std::stoi(std::string(text.substr(e + 1))) + 1;
    const std::string_view whole = text.substr(0, text.find('.'));
    if (whole != "0")
        return static_cast<int>(whole.size());
    return -static_cast<int>(text.find_first_not_of('0', 2) - 2);
}

long double RandomReal(FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange(0, 7)) {
    case 0:
        return std::nanl("");
    case 1:
        return input.ConsumeBool() ? HUGE_VALL : -HUGE_VALL;
    case 2:
        return input.ConsumeBool() ? 0.0L : -0.0L;
    default: {
        // Every finite magnitude, subnormals and overflow to infinity included;
        // the extremes are the slow ones, so most draws stay near 1.
        const auto mantissa = input.ConsumeIntegral<std::uint64_t>();
        const bool extreme = input.ConsumeIntegralInRange(0, 63) == 0;
        const int exponent = extreme ? input.ConsumeIntegralInRange(-16500, 16450)
                                     : input.ConsumeIntegralInRange(-128, 64);
        const long double x = std::ldexp(static_cast<long double>(mantissa), exponent);
        return input.ConsumeBool() ? -x : x;
    }
    }
}

void CheckRealToText(long double x, std::string_view separator) {
    const std::string text = store::RealToText(x, ".");
    CheckRealGrammar(text);
    Require(store::RealToText(x, separator) == WithSeparator(text, separator),
            "real text: the separator is not the only difference");
    if (std::isnan(x) || std::isinf(x) || x == 0) {
        Require(text == (std::isnan(x)   ? "NAN"
                         : std::isinf(x) ? (x < 0 ? "-INF" : "INF")
                                         : "0"),
                "real text: wrong text for NaN, infinity or zero");
        return;
    }
    const long double read = std::strtold(text.c_str(), nullptr);
    if (std::isinf(read))
        return; // rounded up past the largest long double
    // Half-up to 15 digits: off by at most half a unit of the 15th digit, plus
    // what strtold's own rounding adds (subnormals have fewer bits, so more).
    const long double halfUnit = 0.5L * std::pow(10.0L, DecimalPlaces(text) - MaxFixedDigits);
    const bool fullPrecision = std::fpclassify(x) == FP_NORMAL && std::fabs(x) > 1e-4900L;
    const long double slack = std::fabs(x) * (fullPrecision ? 0x1p-62L : 1e-14L);
    Require(std::fabs(read - x) <= halfUnit * (1 + 1e-17L) + slack,
            "real text: not x rounded half-up to 15 digits");
    if (std::fpclassify(read) == FP_NORMAL)
        Require(store::RealToText(read, ".") == text, "real text: reading it back changes it");
}

void CheckExpansion(std::string_view text) {
    const long double x = store::FStrToFloat(text);
    if (text.size() <= MaxExactBytes) {
        // Exact up to 19 digits; correctly rounded beyond.
        Require(x == static_cast<long double>(Expansion(text)),
                "FStrToFloat: not the digits' value");
        return;
    }
    Require(!std::isnan(x) && x >= 1, "FStrToFloat: not a number of at least 1");
    const long double longer = store::FStrToFloat(std::string(text) + '\0');
    Require(std::isinf(x) ? std::isinf(longer) : longer > x, "FStrToFloat: not growing with text");
}

void CheckPasswordText(std::string_view password, std::string_view separator) {
    const std::string text = store::EncodePassword(password, ".");
    Require(store::EncodePassword(password, separator) == WithSeparator(text, separator),
            "EncodePassword: the separator is not the only difference");
    // Up to five bytes the product is exact in the 64-bit mantissa.
    for (std::size_t length = 0; length <= std::min<std::size_t>(password.size(), 5); ++length) {
        const std::string_view prefix = password.substr(0, length);
        Require(store::EncodePassword(prefix, ".") ==
                    IntegerText(Expansion(prefix) * store::PasswordFactor),
                "EncodePassword: not the rounded product");
    }
}

void CheckUserKey(std::string_view user) {
    const u128 expected = Expansion(user.substr(0, 3));
    Require(static_cast<u128>(store::UserKey(user)) == expected, "UserKey: not the first 3 codes");
}

void CheckIntReader(std::string_view text) {
    std::size_t i = text.find_first_not_of(' ');
    i = i == std::string_view::npos ? text.size() : i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    const std::string_view digits = text.substr(i);
    bool valid = AllDigits(digits);
    __int128 value = 0;
    for (std::size_t d = 0; valid && d < digits.size(); ++d) {
        value = value * 10 + (digits[d] - '0');
        valid = value <= __int128{INT32_MAX} + 1;
    }
    value = negative ? -value : value;
    valid = valid && value >= INT32_MIN && value <= INT32_MAX;

    std::int32_t parsed = 12345;
    const bool ok = store::TryParseInt32(text, parsed);
    Require(ok == valid, "TryParseInt32: accepts or refuses the wrong text");
    Require(ok ? parsed == value : parsed == 12345, "TryParseInt32: wrong value or touched it");
}

void CheckCheckDigits(std::int32_t n, std::int32_t best) {
    const bool passes = store::CheckDigit(n); // must not throw for any n
    Require(!passes || (n >= 100 && store::AddCheckDigit(store::RemCheckDigit(n)) == n),
            "CheckDigit: passes a number without its check digits");
    const std::string s = std::to_string(best);
    int sum = 0;
    for (const char c : s)
        sum += c - '0';
    const int product = (s.front() - '0') * (s.back() - '0');
    const std::string sealed =
        s + std::to_string(sum).substr(0, 1) + std::to_string(product).substr(0, 1);
    Require(store::AddCheckDigit(best) == std::stoi(sealed), "AddCheckDigit: wrong digits");
    Require(store::CheckDigit(store::AddCheckDigit(best)) == (best > 0),
            "CheckDigit: fails its own check digits");
}

void CheckSeal(std::string_view text, std::int32_t best, std::int32_t mask, std::string_view user) {
    const std::int32_t unsealed = store::UnsealScore(text, mask, user);
    Require(unsealed >= 0 && unsealed <= store::MaxSealable, "UnsealScore: out of range");
    if (unsealed > 0) {
        // Only the sealed text of that best, spelled in any way the reader takes.
        std::int32_t v = 0; // what the empty text stands for
        Require((text.empty() || store::TryParseInt32(text, v)) &&
                    store::IntToText(v) == store::SealScore(unsealed, mask, user),
                "UnsealScore: a best from a text that is not its seal");
    }
    if (text.empty())
        Require(unsealed == store::UnsealScore("0", mask, user), "UnsealScore: empty is not 0");

    const std::string sealed = store::SealScore(best, mask, user);
    Require(store::UnsealScore(sealed, mask, user) == best, "SealScore: does not unseal");
    const std::string stored = store::SealScore(best, store::Score1Mask, user);
    Require(!stored.starts_with('-'), "SealScore: negative with the game's mask");
    Require(store::UnsealScore(store::SeedScore(user, store::Score1Seed), store::Score1Mask,
                               user) == 0 &&
                store::UnsealScore(store::SeedScore(user, store::Score2Seed), store::Score2Mask,
                                   user) == 0,
            "SeedScore: a new account's best is not 0");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string separator = input.ConsumeRandomLengthString(3);
    const std::string user = input.ConsumeRandomLengthString(24);
    const auto mask = input.ConsumeIntegral<std::int32_t>();
    const auto n = input.ConsumeIntegral<std::int32_t>();
    const auto best = input.ConsumeIntegralInRange<std::int32_t>(0, store::MaxSealable);
    const long double x = RandomReal(input);
    const std::string text = input.ConsumeRandomLengthString(MaxText);

    CheckUserKey(user);
    CheckExpansion(text);
    // Passwords are at most five bytes; longer ones only cost time here.
    CheckPasswordText(std::string_view(text).substr(0, MaxExactBytes), separator);
    CheckRealToText(x, separator);
    CheckIntReader(text);
    CheckCheckDigits(n, best);
    CheckSeal(text, best, mask, user);
    return 0;
}
