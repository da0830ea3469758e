// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

// Names, passwords and settings are 8-bit Latin-1 bytes everywhere; the game
// and the score page fold and convert them alike, here.
namespace common::latin1 {

// ASCII and Latin-1 capitals to small letters, as names are matched. 0xD7 is
// the multiplication sign between the two runs of capitals; 0xDF has none.
constexpr unsigned char foldCase(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<unsigned char>(c + 0x20);
    return c;
}

inline std::string foldCase(std::string_view latin1) {
    std::string key(latin1);
    for (char& ch : key)
        ch = static_cast<char>(foldCase(static_cast<unsigned char>(ch)));
    return key;
}

inline void appendUtf8(std::string& out, unsigned char c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

inline std::string toUtf8(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size());
    for (const char ch : latin1)
        appendUtf8(out, static_cast<unsigned char>(ch));
    return out;
}

// UTF-8 text for an HTML element or attribute value: & < > " ' as entities.
// Two names that differ show differently: a blank that HTML would drop or join
// (at either end, or after another) shows as U+2423, and a byte that shows as
// nothing or as a blank (C0, DEL, C1, the no-break space, the soft hyphen) as
// its hex between U+2039 and U+203A, such as "\u2039AD\u203A".
std::string toHtml(std::string_view latin1);

// A JSON string literal, quotes included, in UTF-8; control bytes, the no-break
// space and the soft hyphen as \u00XX, so that they show in the text.
std::string toJson(std::string_view latin1);

} // namespace common::latin1
