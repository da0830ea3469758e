// SPDX-License-Identifier: GPL-3.0-or-later
// scores.ini under random edits: the input gives the file's first bytes, then
// a run of reads and writes of random sections, keys and values. After every
// write the value reads back as INI carries it, every other line of the file
// is unchanged, and no temporary file is left behind; a read changes nothing.
//
// What INI carries of a value: the text up to its first CR or LF, without
// outer blanks and one pair of outer quotes. A value with a line break splits
// its line, so for it the check is that the old lines all stay, in order,
// save the one key line it replaced. Keys are the program's own constants; a
// key that INI cannot carry (one holding '=' or a line break, or starting
// with '[' or ';') is still written, but only checked for not crashing.
#include "fuzz/Check.h"
#include "fuzz/ScratchDir.h"
#include "store/IniText.h"
#include "store/ScoreFile.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <fuzzer/FuzzedDataProvider.h>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fuzz::Require;

constexpr std::size_t MaxSection = 24;
constexpr std::size_t MaxKey = 12;
// An Argon2id "Pass" is about 100 bytes.
constexpr std::size_t MaxValue = 120;
constexpr std::size_t MaxWritesPerInput = 24;
// No value read back can hold a line break, so this default is never a value.
constexpr std::string_view Missing = "\n";
constexpr std::array<std::string_view, 5> GameKeys = {"Pass", "Score1", "Score2", "score1",
                                                      " PASS "};

// The directory the file lives in; made by LLVMFuzzerInitialize.
fs::path Dir;

void RemoveDir() {
    std::error_code ignored;
    fs::remove_all(Dir, ignored);
}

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

std::string_view TrimSpaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// One line of the file: its text and its line end ("", CR, LF or CRLF).
struct Line {
    std::string_view text;
    std::string_view end;
    bool operator==(const Line&) const = default;
};

std::vector<Line> SplitLines(std::string_view file) {
    std::vector<Line> lines;
    while (!file.empty()) {
        const std::size_t stop = std::min(file.find_first_of("\r\n"), file.size());
        std::size_t endLength = 0;
        if (stop < file.size())
            endLength = file.substr(stop, 2) == "\r\n" ? 2 : 1;
        lines.push_back({file.substr(0, stop), file.substr(stop, endLength)});
        file.remove_prefix(stop + endLength);
    }
    return lines;
}

std::string Carried(std::string_view value) {
    std::string_view kept = TrimBlanks(value.substr(0, value.find_first_of("\r\n")));
    if (kept.size() >= 2 && (kept.front() == '"' || kept.front() == '\'') &&
        kept.back() == kept.front())
        kept = kept.substr(1, kept.size() - 2);
    return std::string(kept);
}

bool KeyCarried(std::string_view key) {
    const std::string_view name = TrimSpaces(key);
    return name.find_first_of("\r\n=") == std::string_view::npos && TrimBlanks(name) == name &&
           !name.starts_with('[') && !name.starts_with(';');
}

// The key name of a key line, or nullopt for a header, comment, blank or text line.
std::optional<std::string_view> KeyOf(const Line& line) {
    const std::string_view text = TrimBlanks(line.text);
    const std::size_t eq = text.find('=');
    if (text.empty() || text.front() == '[' || text.front() == ';' || eq == std::string::npos)
        return std::nullopt;
    return TrimBlanks(text.substr(0, eq));
}

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    Require(static_cast<bool>(out), "the seed file could not be written");
}

// A write without a line break in its value: the file is the old one with the
// key's line replaced, or with the key's line (after a new section header, at
// the end) inserted; an unterminated last line gets its CRLF first.
void CheckSingleLineEdit(const std::vector<Line>& before, const std::vector<Line>& after,
                         std::string_view section, std::string_view key, std::string_view value) {
    std::size_t p = 0;
    while (p < before.size() && p < after.size() && before[p] == after[p])
        ++p;
    std::size_t s = 0;
    while (s < before.size() - p && s < after.size() - p &&
           before[before.size() - 1 - s] == after[after.size() - 1 - s])
        ++s;
    const std::vector<Line> oldLines(before.begin() + p, before.end() - s);
    const std::vector<Line> newLines(after.begin() + p, after.end() - s);
    if (oldLines.empty() && newLines.empty())
        return; // the key already held that text
    const std::string written = std::string(TrimSpaces(key)) + "=" + std::string(value);

    if (oldLines.size() == 1 && newLines.size() == 1) {
        const auto oldKey = KeyOf(oldLines[0]);
        if (oldKey && store::IniText::SameName(*oldKey, TrimSpaces(key))) {
            Require(newLines[0].text == std::string(*oldKey) + "=" + std::string(value) &&
                        newLines[0].end == "\r\n",
                    "a replaced key line is not name=value CRLF in the file's spelling");
            return;
        }
    }
    std::size_t next = 0;
    if (!oldLines.empty()) {
        Require(oldLines.size() == 1 && s == 0 && oldLines[0].end.empty(),
                "a write changed a line other than the key's");
        Require(!newLines.empty() && newLines[0].text == oldLines[0].text &&
                    newLines[0].end == "\r\n",
                "the unterminated last line was not kept with a CRLF added");
        next = 1;
    }
    const std::size_t added = newLines.size() - next;
    Require(added == 1 || added == 2, "a write added other than one or two lines");
    if (added == 2) {
        Require(s == 0, "a new section was not put at the end");
        Require(newLines[next].text == "[" + store::IniText::EscapeSectionName(section) + "]" &&
                    newLines[next].end == "\r\n",
                "a new section header is not [escaped name] CRLF");
    }
    Require(newLines.back().text == written && newLines.back().end == "\r\n",
            "an added key line is not name=value CRLF");
}

bool SameLine(const Line& old, const Line& now, bool lastOfFile) {
    return old.text == now.text &&
           (old.end == now.end || (lastOfFile && old.end.empty() && now.end == "\r\n"));
}

// A write whose value holds a line break: every old line but at most one is
// still there, in order (the unterminated last one may have gained a CRLF).
void CheckLinesKept(const std::vector<Line>& before, const std::vector<Line>& after) {
    const std::size_t n = before.size();
    auto isLast = [n](std::size_t i) { return i + 1 == n; };
    // matchedUpTo[i]: lines of `after` used by the first i old lines, matched greedily.
    std::vector<std::size_t> matchedUpTo(n + 1, after.size() + 1);
    matchedUpTo[0] = 0;
    for (std::size_t i = 0, j = 0; i < n; ++i) {
        while (j < after.size() && !SameLine(before[i], after[j], isLast(i)))
            ++j;
        if (j == after.size())
            break;
        matchedUpTo[i + 1] = ++j;
    }
    // startsAt[i]: first line of `after` that the old lines from i on need, matched from the end.
    std::vector<std::ptrdiff_t> startsAt(n + 1, -1);
    startsAt[n] = static_cast<std::ptrdiff_t>(after.size());
    for (std::size_t i = n, j = after.size(); i-- > 0;) {
        while (j > 0 && !SameLine(before[i], after[j - 1], isLast(i)))
            --j;
        if (j == 0)
            break;
        startsAt[i] = static_cast<std::ptrdiff_t>(--j);
    }
    bool kept = matchedUpTo[n] <= after.size();
    for (std::size_t dropped = 0; !kept && dropped < n; ++dropped) {
        kept = matchedUpTo[dropped] <= after.size() && startsAt[dropped + 1] >= 0 &&
               static_cast<std::ptrdiff_t>(matchedUpTo[dropped]) <= startsAt[dropped + 1];
    }
    Require(kept, "a write with a line break in its value lost more than the key's line");
}

void CheckNoTempFileLeft() {
    std::error_code ec;
    for (fs::directory_iterator it(Dir, ec), end; !ec && it != end; it.increment(ec))
        Require(it->path().filename() == "scores.ini", "a temporary file was left behind");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Dir = fuzz::MakeScratchDir();
    std::atexit(RemoveDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const fs::path path = Dir / "scores.ini";
    std::error_code ignored;
    fs::remove(path, ignored);
    if (input.ConsumeBool())
        WriteFile(path, input.ConsumeRandomLengthString(4096));
    store::ScoreFile file(path);

    std::vector<std::string> sections;
    for (std::size_t writes = 0; writes < MaxWritesPerInput && input.remaining_bytes() > 0;) {
        const bool reuse = !sections.empty() && input.ConsumeBool();
        const std::string section =
            reuse ? sections[input.ConsumeIntegralInRange<std::size_t>(0, sections.size() - 1)]
                  : input.ConsumeRandomLengthString(MaxSection);
        if (!reuse)
            sections.push_back(section);
        const std::string key =
            input.ConsumeBool()
                ? std::string(
                      GameKeys[input.ConsumeIntegralInRange<std::size_t>(0, GameKeys.size() - 1)])
                : input.ConsumeRandomLengthString(MaxKey);
        const std::string before = ReadFile(path);

        if (input.ConsumeBool()) {
            file.ReadString(section, key, Missing);
            Require(ReadFile(path) == before, "a read changed the file");
            continue;
        }
        const std::string value = input.ConsumeRandomLengthString(MaxValue);
        ++writes;
        file.WriteString(section, key, value);
        const std::string after = ReadFile(path);
        CheckNoTempFileLeft();
        if (!KeyCarried(key))
            continue;
        Require(file.ReadString(section, key, Missing) == Carried(value),
                "a written value does not read back");
        if (HasLineBreak(value))
            CheckLinesKept(SplitLines(before), SplitLines(after));
        else
            CheckSingleLineEdit(SplitLines(before), SplitLines(after), section, key, value);
    }
    return 0;
}
