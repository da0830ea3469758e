// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormBody.h"

#include "common/AsciiText.h"

namespace scoresend {

namespace {

// Plain ranges keep the test independent of the locale. '&', '=', '+' and '%' fail it, so a value
// cannot end its own field or pass for an escape.
bool KeptAsIs(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
           c == '-' || c == '.' || c == '_';
}

} // namespace

std::string FormEncode(std::string_view value) {
    constexpr std::string_view Hex = common::ascii::UpperHexDigits;
    std::string out;
    out.reserve(value.size());
    for (const char ch : value) {
        // Where char is signed, a byte above 0x7F would be negative and index outside Hex below.
        const auto c = static_cast<unsigned char>(ch);
        if (KeptAsIs(c)) {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            // High half first: 0xE9 gives Hex[14] and Hex[9], so "%E9".
            out += Hex[c >> 4];
            out += Hex[c & 15];
        }
    }
    return out;
}

std::string FormBody(std::string_view user, std::string_view pass, std::string_view name,
                     std::int32_t score1, std::int32_t score2) {
    std::string body = "user=";
    body += FormEncode(user);
    body += "&pass=";
    body += FormEncode(pass);
    body += "&name=";
    body += FormEncode(name);
    body += "&score1=";
    // Digits and '-' pass unchanged: -5 is sent as "-5".
    body += FormEncode(std::to_string(score1));
    body += "&score2=";
    body += FormEncode(std::to_string(score2));
    return body;
}

} // namespace scoresend
