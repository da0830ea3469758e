/*
 * Turns Latin-1 bytes into a folded comparison key or into UTF-8 text for HTML or JSON. Both
 * output functions walk the input byte by byte, deal with special and control bytes first and
 * leave the rest to one shared encoder. Nothing is kept between calls.
 */
#include "server/Latin1.h"

namespace scores::latin1 {

namespace {

constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD";
constexpr std::string_view HexDigits = "0123456789abcdef";

// Bytes are taken as unsigned because a plain char may be negative from 0x80 up, which would count
// as below 0x20.
bool isControl(unsigned char c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// A Latin-1 byte equals its code point, so two UTF-8 bytes always suffice: 0xE9 gives 0xC0 | 3 =
// 0xC3, then 0x80 | 0x29 = 0xA9.
void appendUtf8(std::string& out, unsigned char c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

// Capitals lie 0x20 below their small letters, so 0xC9 becomes 0xE9. The length never changes.
std::string foldCase(std::string_view latin1) {
    std::string key(latin1);
    for (char& ch : key) {
        const auto c = static_cast<unsigned char>(ch);
        // 0xD7 is the multiplication sign between the two runs of capitals.
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
            ch = static_cast<char>(c + 0x20);
        }
    }
    return key;
}

std::string toHtml(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size() * 2);
    for (const char ch : latin1) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            if (isControl(c)) {
                out += ReplacementCharacter;
            } else {
                appendUtf8(out, c);
            }
        }
    }
    return out;
}

std::string toJson(std::string_view latin1) {
    std::string out = "\"";
    out.reserve(latin1.size() * 2 + 2);
    for (const char ch : latin1) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (isControl(c)) {
            out += "\\u00";
            out += HexDigits[c >> 4];
            out += HexDigits[c & 0x0F];
        } else {
            appendUtf8(out, c);
        }
    }
    out += '"';
    return out;
}

} // namespace scores::latin1
