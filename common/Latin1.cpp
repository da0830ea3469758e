// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Latin1.h"

namespace common::latin1 {

namespace {

constexpr std::string_view HexDigits = "0123456789abcdef";
constexpr std::string_view UpperHexDigits = "0123456789ABCDEF";
// U+2423 OPEN BOX, the sign for a blank that would not show.
constexpr std::string_view VisibleSpace = "\xE2\x90\xA3";
// U+2039 and U+203A around a byte's hex: no Latin-1 name can hold either, so
// the mark cannot be typed to look like it.
constexpr std::string_view MarkOpen = "\xE2\x80\xB9";
constexpr std::string_view MarkClose = "\xE2\x80\xBA";

bool isControl(unsigned char c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// Bytes that a browser draws as nothing or as a plain blank.
bool isInvisible(unsigned char c) {
    return isControl(c) || c == 0xA0 || c == 0xAD;
}

} // namespace

std::string toHtml(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size() * 2);
    for (std::size_t i = 0; i < latin1.size(); ++i) {
        const auto c = static_cast<unsigned char>(latin1[i]);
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
        case ' ':
            // HTML drops a blank at either end and joins a run into one.
            if (i == 0 || i + 1 == latin1.size() || latin1[i - 1] == ' ') {
                out += VisibleSpace;
            } else {
                out += ' ';
            }
            break;
        default:
            if (isInvisible(c)) {
                out += MarkOpen;
                out += UpperHexDigits[c >> 4];
                out += UpperHexDigits[c & 0x0F];
                out += MarkClose;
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
        } else if (isInvisible(c)) {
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

} // namespace common::latin1
