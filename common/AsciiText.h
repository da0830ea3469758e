// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

// The small pieces of HTTP text that both sides of the score page read and
// write: tokens that match without regard to case, blanks around values,
// name=value pairs, hex digits, percent-decoding. ASCII only: Latin-1 names fold in Latin1.h.
namespace common::ascii {

constexpr char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

inline bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

// Without the blanks (space, tab) at either end, as HTTP's optional white space.
constexpr std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// "name=value" as cookies and their attributes write it, both sides trimmed;
// the value is everything after the first '='.
struct NameValue {
    std::string_view name;
    std::string_view value; // empty without '='
    bool hasEquals = false;
};

constexpr NameValue splitNameValue(std::string_view text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return {trimmed(text), {}, false};
    return {trimmed(text.substr(0, equals)), trimmed(text.substr(equals + 1)), true};
}

// Percent-encoding's digits, upper case as RFC 3986 recommends.
inline constexpr std::string_view UpperHexDigits = "0123456789ABCDEF";
// Tokens and digests, lower case.
inline constexpr std::string_view LowerHexDigits = "0123456789abcdef";

// The value of a hex digit of either case, or -1.
constexpr int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Two lower-case hex digits a byte.
inline std::string lowerHex(const unsigned char* bytes, std::size_t size) {
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        text += LowerHexDigits[bytes[i] >> 4];
        text += LowerHexDigits[bytes[i] & 0x0F];
    }
    return text;
}

// Where percent-encoded text comes from. In a form body '+' is a blank and a
// '%' without two hex digits after it spoils the whole; in a URI that is only
// shown, such a '%' stays as it is.
enum class PercentText { Form, Uri };

// Each "%XY" as the byte it stands for; nullopt only for a spoilt Form.
inline std::optional<std::string> percentDecoded(std::string_view text, PercentText kind) {
    const bool form = kind == PercentText::Form;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const int high = c == '%' && i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (c == '%' && form) {
            return std::nullopt;
        } else {
            out += c == '+' && form ? ' ' : c;
        }
    }
    return out;
}

} // namespace common::ascii
