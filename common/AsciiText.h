// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

// The small pieces of HTTP text that both sides of the score page read and
// write: tokens that match without regard to case, blanks around values,
// name=value pairs, hex digits. ASCII only: Latin-1 names fold in Latin1.h.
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

} // namespace common::ascii
