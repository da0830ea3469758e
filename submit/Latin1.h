#pragma once

#include <string>
#include <string_view>

namespace scoresend {

// Text from the peer and from settings.ini is 8-bit Latin-1; the error box
// reads exception texts as UTF-8.
inline std::string Latin1ToUtf8(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size());
    for (const char ch : latin1) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace scoresend
