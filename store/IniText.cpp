// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/IniText.h"

#include "common/AsciiText.h"
#include "common/Latin1.h"

namespace store::IniText {

namespace {

// Finds and changes values in INI text held in memory. ReadLine cuts the text into classified
// lines, and both FindValue and PlanSetValue walk those lines from the top, comparing names
// through SameName after escaping the wanted section. FindValue returns a cleaned copy of the
// value, while PlanSetValue changes nothing itself and returns the single Edit for its caller to
// apply. Its offsets hold only for the very text it was given.
constexpr std::string_view NewLine = "\r\n";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Used on the caller's key, which loses spaces only; names read from the file go through
// TrimBlanks and lose tabs too.
std::string_view TrimSpaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// Key and Text lines count as entries when PlanSetValue looks for the end of a section; Blank and
// Comment lines do not.
enum class Kind { Blank, Header, Comment, Key, Text };

// One line of the file: where it starts, where its text ends and where the
// next line starts (after CRLF, LF or CR).
struct Line {
    std::size_t begin = 0;
    std::size_t contentEnd = 0;
    std::size_t end = 0;
    Kind kind = Kind::Blank;
    // Both views point into the text given to ReadLine and are valid only as long as it is.
    std::string_view name; // section name or key, trimmed
    std::string_view rest; // for a key: everything after the first '='
};

// With pos inside the text, end always lies past begin, since either content or a line break is
// consumed. The loops that continue from end rely on this to finish.
Line ReadLine(std::string_view text, std::size_t pos) {
    Line line;
    line.begin = pos;
    // A plain pointer loop: this scan is most of the time spent on a large file.
    const char* const end = text.data() + text.size();
    const char* stop = text.data() + pos;
    while (stop != end && *stop != '\r' && *stop != '\n')
        ++stop;
    line.contentEnd = static_cast<std::size_t>(stop - text.data());
    line.end = line.contentEnd;
    if (line.end < text.size()) {
        // CRLF counts as one break of two bytes; a lone CR or LF, or a CR that ends the text, is
        // one byte.
        line.end +=
            (text[line.end] == '\r' && line.end + 1 < text.size() && text[line.end + 1] == '\n')
                ? 2
                : 1;
    }

    const std::string_view content =
        TrimBlanks(text.substr(line.begin, line.contentEnd - line.begin));
    if (content.empty()) {
        line.kind = Kind::Blank;
    } else if (content.front() == '[') {
        line.kind = Kind::Header;
        const std::string_view inner = content.substr(1);
        // Without a ']' find gives npos and the rest of the line is the name, so "[Pilot" still
        // heads the section "Pilot".
        line.name = TrimBlanks(inner.substr(0, inner.find(']')));
    } else if (content.front() == ';') {
        line.kind = Kind::Comment;
    } else if (const auto eq = content.find('='); eq != std::string_view::npos) {
        line.kind = Kind::Key;
        line.name = TrimBlanks(content.substr(0, eq));
        line.rest = content.substr(eq + 1);
    } else {
        line.kind = Kind::Text;
    }
    return line;
}

// Blanks go before the quotes, so those inside a quoted value survive. Only one pair is removed,
// and a lone quote stays because a pair needs two bytes.
std::string Unquote(std::string_view rest) {
    std::string_view value = TrimBlanks(rest);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

} // namespace

std::string EscapeSectionName(std::string_view name) {
    constexpr std::string_view Hex = common::ascii::UpperHexDigits;
    const std::size_t firstKept = name.find_first_not_of(' ');
    const std::size_t lastKept = name.find_last_not_of(' ');
    // A name of spaces only has npos for both bounds, so every space counts as outer and "  "
    // becomes "%20%20".
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        const bool outerSpace = c == ' ' && (i < firstKept || i > lastKept);
        const bool leadingMark = i == 0 && (c == ';' || c == '#');
        // '%' is escaped too, or a name holding the literal text "%5B" would be spelled like one
        // holding "[". It becomes "%255B" instead.
        if (c < 0x20 || c == 0x7F || c == '[' || c == ']' || c == '%' || outerSpace ||
            leadingMark) {
            out += '%';
            out += Hex[c >> 4];
            out += Hex[c & 0x0F];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string SectionKey(std::string_view name) {
    // Folding comes last, so the hex digits of the escapes turn small as well: "[A" gives "%5ba".
    return common::latin1::foldCase(EscapeSectionName(name));
}

bool SameName(std::string_view a, std::string_view b) {
    // Folding maps one byte to one byte, so names of different length can never match.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (common::latin1::foldCase(static_cast<unsigned char>(a[i])) !=
            common::latin1::foldCase(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::optional<std::string> FindValue(std::string_view text, std::string_view section,
                                     std::string_view key) {
    const std::string wantedSection = EscapeSectionName(section);
    const std::string_view wantedKey = TrimSpaces(key);
    bool inSection = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const Line line = ReadLine(text, pos);
        pos = line.end;
        if (line.kind == Kind::Header) {
            // Only the first section of that name counts.
            if (inSection)
                return std::nullopt;
            inSection = SameName(line.name, wantedSection);
        } else if (inSection && line.kind == Kind::Key && SameName(line.name, wantedKey)) {
            // The first matching key wins; later duplicates in the section are not read.
            return Unquote(line.rest);
        }
    }
    return std::nullopt;
}

Edit PlanSetValue(std::string_view text, std::string_view section, std::string_view key,
                  std::string_view value) {
    const std::string wantedSection = EscapeSectionName(section);
    const std::string_view wantedKey = TrimSpaces(key);

    bool found = false;
    Line lastEntry; // the header until the section shows an entry
    for (std::size_t pos = 0; pos < text.size();) {
        const Line line = ReadLine(text, pos);
        pos = line.end;
        if (line.kind == Kind::Header) {
            if (found)
                break;
            if (SameName(line.name, wantedSection)) {
                found = true;
                lastEntry = line;
            }
        } else if (found && line.kind == Kind::Key && SameName(line.name, wantedKey)) {
            // The whole line is replaced, its break included, so blanks around the name and quotes
            // around the old value disappear. A last line without a break gains one.
            Edit edit{line.begin, line.end - line.begin, std::string(line.name)};
            edit.insert += '=';
            edit.insert.append(value);
            edit.insert.append(NewLine);
            return edit;
        } else if (found && (line.kind == Kind::Key || line.kind == Kind::Text)) {
            lastEntry = line;
        }
    }

    Edit edit;
    if (found) {
        // Inserting right after the last entry keeps trailing blank lines and comments below the
        // new key. In "[P]", "k=1" and an empty line, all ending in CRLF, a new key goes in at
        // offset 10, before the empty line.
        edit.offset = lastEntry.end;
        if (lastEntry.end == lastEntry.contentEnd)
            edit.insert.append(NewLine); // the entry was the file's unterminated last line
    } else {
        edit.offset = text.size();
        // A header must start its own line, so an unterminated last line is closed first; an empty
        // text needs no break.
        if (!text.empty() && text.back() != '\n' && text.back() != '\r')
            edit.insert.append(NewLine);
        edit.insert += '[';
        edit.insert.append(wantedSection);
        edit.insert += ']';
        edit.insert.append(NewLine);
    }
    edit.insert.append(wantedKey);
    edit.insert += '=';
    edit.insert.append(value);
    edit.insert.append(NewLine);
    return edit;
}

} // namespace store::IniText
