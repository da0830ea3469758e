// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The text of an INI file as the Windows profile-string functions see it, on
// bytes held in memory; ScoreFile adds the file, the lock and the rename.
//
// Lines end in CRLF, LF or CR. Blanks are space and tab. A line whose first
// non-blank byte is '[' heads a section (the name runs to the first ']');
// one starting with ';' is a comment; one holding '=' is a key. Names match
// without regard to case, Latin-1 letters included.
namespace store::IniText {

// How a section name is spelled in the file: '[', ']', '%', control bytes,
// leading and trailing spaces and a leading ';' or '#' become %XX, so that
// every name survives the trip through a header line.
std::string EscapeSectionName(std::string_view name);

// The one spelling shared by every name that finds the same section: escaped
// as above, then folded as SameName folds. "PILOT" and "Pilot" give "pilot".
std::string SectionKey(std::string_view name);

// Equal after folding ASCII and Latin-1 capitals (0xC0-0xDE but 0xD7) to small.
bool SameName(std::string_view a, std::string_view b);

// The value of the first matching key in the first matching section: trimmed,
// one pair of outer quotes (' or ") removed. nullopt when either is missing.
// The section is given as the caller's name (escaped here); spaces around
// the key are ignored.
std::optional<std::string> FindValue(std::string_view text, std::string_view section,
                                     std::string_view key);

// One change to the text: erase bytes at offset, put insert in their place.
struct Edit {
    std::size_t offset = 0;
    std::size_t erase = 0;
    std::string insert;
};

// The change that sets that one key to value; every other byte stays. An
// existing key keeps its place and spelling; a new key follows the last entry
// of its section; a new section goes at the end. Written lines end in CRLF.
Edit PlanSetValue(std::string_view text, std::string_view section, std::string_view key,
                  std::string_view value);

} // namespace store::IniText
