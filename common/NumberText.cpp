// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/NumberText.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace common {

namespace {

// Turns numbers into text, and text into integers, without a locale. A real passes through three
// steps: ExpandExactly writes out its decimal digits with BigDecimal, RoundDigits cuts them to
// SignificantDigits, and FormatReal lays them out in fixed or scientific form. Rounding starts
// from the full expansion, so it happens only once. FormatReal must take out NaN, infinity, zero
// and negative values first, as ExpandExactly works only for finite values above zero.
constexpr int SignificantDigits = 15;

// Decimal digits of the exact value of a finite x > 0 and the number of them
// that stand before the decimal point (negative when x < 0.1).
struct ExactDigits {
    std::string digits;
    // 7.5 is "75" with 1 here; 0.0625 is "625" with -1.
    int pointPos = 0;
};

// Little-endian limbs of base 10^9, just enough arithmetic to expand m * 2^e.
class BigDecimal {
public:
    // Zero still gets one limb, which ToText needs for its back().
    explicit BigDecimal(std::uint64_t value) {
        do {
            limbs_.push_back(static_cast<std::uint32_t>(value % Base));
            value /= Base;
        } while (value != 0);
    }

    void Multiply(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (auto& limb : limbs_) {
            const std::uint64_t product = std::uint64_t{limb} * factor + carry;
            limb = static_cast<std::uint32_t>(product % Base);
            carry = product / Base;
        }
        // The final carry is below factor, but 5^13 is above Base, so it can fill two limbs.
        while (carry != 0) {
            limbs_.push_back(static_cast<std::uint32_t>(carry % Base));
            carry /= Base;
        }
    }

    // factor^count, in steps whose products stay below 2^64.
    void MultiplyPower(std::uint32_t factor, std::uint32_t step, int stepExponent, int count) {
        // step has to equal factor^stepExponent. For 5^40 with a step of 5^13, three steps cover
        // 39 and rest becomes 5.
        for (; count >= stepExponent; count -= stepExponent)
            Multiply(step);
        std::uint32_t rest = 1;
        for (; count > 0; --count)
            rest *= factor;
        Multiply(rest);
    }

    std::string ToText() const {
        std::string text = std::to_string(limbs_.back());
        char buffer[16];
        // Lower limbs are padded to nine digits: 1000000005 is held as 5, 1 and reads "1" then
        // "000000005".
        for (auto it = limbs_.rbegin() + 1; it != limbs_.rend(); ++it) {
            auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *it);
            text.append(static_cast<std::size_t>(9 - (end - buffer)), '0');
            text.append(buffer, end);
        }
        return text;
    }

private:
    static constexpr std::uint32_t Base = 1000000000;
    std::vector<std::uint32_t> limbs_;
};

ExactDigits ExpandExactly(long double x) {
    int binaryExponent = 0;
    const long double fraction = std::frexp(x, &binaryExponent);
    // fraction in [0.5, 1) holds the whole 64-bit mantissa, so this is exact.
    auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
    int e = binaryExponent - 64;
    // Ends only because the mantissa isn't zero. For 7.5 the fraction is 0.9375 and the exponent
    // 3, so 15 * 2^60 with e = -61 shrinks to 15 with e = -1; then 15 * 5 = 75 with one fraction
    // digit.
    while ((mantissa & 1) == 0) {
        mantissa >>= 1;
        ++e;
    }
    BigDecimal value(mantissa);
    int fractionDigits = 0;
    if (e >= 0) {
        value.MultiplyPower(2, 1u << 29, 29, e);
    } else {
        // m / 2^k == m * 5^k / 10^k
        value.MultiplyPower(5, 1220703125u, 13, -e);
        fractionDigits = -e;
    }
    ExactDigits out;
    out.digits = value.ToText();
    out.pointPos = static_cast<int>(out.digits.size()) - fractionDigits;
    return out;
}

// Half-up to SignificantDigits, then without trailing zeros.
void RoundDigits(ExactDigits& d) {
    if (d.digits.size() > SignificantDigits) {
        // Nothing was rounded before this, so the sixteenth digit alone decides half-up.
        const bool up = d.digits[SignificantDigits] >= '5';
        d.digits.resize(SignificantDigits);
        if (up) {
            int i = SignificantDigits - 1;
            while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
                d.digits[static_cast<std::size_t>(i)] = '0';
                --i;
            }
            if (i < 0) {
                // All fifteen were nines: 999999999999999.5 becomes "1" and pointPos goes from 15
                // to 16.
                d.digits.assign(1, '1');
                ++d.pointPos;
            } else {
                ++d.digits[static_cast<std::size_t>(i)];
            }
        }
    }
    const auto last = d.digits.find_last_not_of('0');
    d.digits.resize(last == std::string::npos ? 1 : last + 1);
}

std::string FormatReal(long double x, std::string_view separator) {
    if (std::isnan(x))
        return "NAN";
    // Negative infinity takes this route too and comes out as "-INF".
    if (x < 0) {
        std::string text = FormatReal(-x, separator);
        text.insert(text.begin(), '-');
        return text;
    }
    if (std::isinf(x))
        return "INF";
    if (x == 0)
        return "0";

    ExactDigits d = ExpandExactly(x);
    RoundDigits(d);
    const std::string& digits = d.digits;
    const int e = d.pointPos;
    std::string text;
    // e is read after rounding, so a carry can move a value into scientific form. 1.5E16 has
    // digits "15" and e = 17, hence the e - 1 below; 0.0001 has e = -3 and stays fixed.
    if (e > SignificantDigits || e < -3) {
        text += digits[0];
        if (digits.size() > 1) {
            text += separator;
            text.append(digits, 1);
        }
        text += 'E';
        text += std::to_string(e - 1);
    } else if (e > 0) {
        const auto whole = static_cast<std::size_t>(e);
        // 1500 has digits "15" and e = 4, so two zeros fill it up and no separator is written.
        if (digits.size() <= whole) {
            text = digits;
            text.append(whole - digits.size(), '0');
        } else {
            text.assign(digits, 0, whole);
            text += separator;
            text.append(digits, whole);
        }
    } else {
        text = "0";
        text += separator;
        text.append(static_cast<std::size_t>(-e), '0');
        text += digits;
    }
    return text;
}

} // namespace

bool TryParseInt32(std::string_view text, std::int32_t& value) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return false;
    // One more is allowed below zero, so -2147483648 is read and 2147483648 refused.
    const std::int64_t limit = negative ? std::int64_t{INT32_MAX} + 1 : INT32_MAX;
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        magnitude = magnitude * 10 + (c - '0');
        // Checked after each digit, so magnitude stays far inside 64 bits however long the text
        // is.
        if (magnitude > limit)
            return false;
    }
    value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    return true;
}

std::string IntToText(std::int32_t value) {
    char buffer[16];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

std::string RealToText(long double x, std::string_view separator) {
    return FormatReal(x, separator);
}

} // namespace common
