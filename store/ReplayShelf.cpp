// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ReplayShelf.h"

#include "common/AsciiText.h"
#include "store/IniText.h"
#include "store/SafeWrite.h"
#include "store/ScoreFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace store {

namespace {

// Keeps the last and the best replay of each user and game as files in a folder beside the scores
// file. File names are computed from game, kind and user each time, so a change to UserPart would
// leave replays already kept under names that are no longer looked up. KeepLast and KeepBest hold
// the score file's lock while put or remove works on the folder, and failures surface as
// WriteError.
constexpr std::size_t LongestUserPart = 200;
constexpr std::size_t KeptOfALongName = 180;

// Capitals are missing because the key is already folded; '%' and '~' are missing because UserPart
// gives them a meaning of their own.
bool Plain(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

std::uint64_t Fnv1a(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::string UserPart(std::string_view user) {
    constexpr std::string_view Hex = common::ascii::UpperHexDigits;
    // Names that find the same section share one file: "A B" and "a b" both give "a%20b".
    const std::string key = IniText::SectionKey(user);
    std::string out;
    for (const char ch : key) {
        const auto c = static_cast<unsigned char>(ch);
        if (Plain(c)) {
            out += ch;
        } else {
            out += '%';
            out += Hex[c >> 4];
            out += Hex[c & 0x0F];
        }
    }
    if (out.size() <= LongestUserPart)
        return out;
    // Cut before a %XX that the cut would split.
    std::size_t cut = KeptOfALongName;
    // Every '%' in out starts a three-byte escape. One at index 179 or 178 would lose its end, so
    // the cut moves to just before it.
    if (out[cut - 1] == '%')
        cut -= 1;
    else if (out[cut - 2] == '%')
        cut -= 2;
    out.resize(cut);
    // A plain '~' never occurs in a short name, where it is escaped, so shortened and full names
    // cannot collide. The hash covers the whole key and tells long names with the same start
    // apart. The result is at most 180 + 1 + 16 = 197 bytes.
    out += '~';
    const std::uint64_t hash = Fnv1a(key);
    for (int shift = 60; shift >= 0; shift -= 4)
        out += Hex[(hash >> shift) & 0x0F];
    return out;
}

std::string_view AsText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace

ReplayShelf::ReplayShelf(ScoreFile& scores)
    : scores_(scores), folder_(FolderFor(scores.FileName())) {}

std::filesystem::path ReplayShelf::FolderFor(const std::filesystem::path& scoresFile) {
    return scoresFile.parent_path() / "replays";
}

std::string ReplayShelf::FileName(int game, Kind kind, std::string_view user) {
    return "game" + std::to_string(game) + (kind == Kind::Best ? "-best-" : "-last-") +
           UserPart(user) + ".skreplay";
}

std::filesystem::path ReplayShelf::PathOf(int game, Kind kind, std::string_view user) const {
    return folder_ / FileName(game, kind, user);
}

void ReplayShelf::put(const std::string& name, std::span<const std::uint8_t> replay) const {
    // Stays not ok when the directories cannot be made, so that failure and a failed open reach
    // the same throw.
    safe::Fd folder;
    if (safe::MakeDirectories(folder_))
        folder = safe::Fd(safe::OpenFor(AT_FDCWD, folder_.c_str(), O_RDONLY | O_DIRECTORY));
    if (!folder.ok() || !safe::ReplaceFile(folder.get(), folder_, name, {AsText(replay)}))
        throw WriteError(folder_ / name);
}

void ReplayShelf::remove(const std::string& name) const {
    const safe::Fd folder(safe::OpenFor(AT_FDCWD, folder_.c_str(), O_RDONLY | O_DIRECTORY));
    if (!folder.ok()) {
        // A missing folder means there is nothing to remove, which counts as success, as does a
        // missing file below.
        if (errno == ENOENT)
            return; // nothing was ever kept
        throw WriteError(folder_ / name);
    }
    if (::unlinkat(folder.get(), name.c_str(), 0) != 0) {
        if (errno == ENOENT)
            return;
        throw WriteError(folder_ / name);
    }
    // Syncing the folder makes the removal itself durable. EINVAL is tolerated because some file
    // systems cannot sync a directory.
    if (::fsync(folder.get()) != 0 && errno != EINVAL)
        throw WriteError(folder_ / name);
}

void ReplayShelf::KeepLast(int game, std::string_view user, std::span<const std::uint8_t> replay) {
    const std::string name = FileName(game, Kind::Last, user);
    // The optional lets the lock be taken inside the try and still be held until put is done. A
    // lock failure is reported under the replay's path.
    std::optional<ScoreFile::Lock> held;
    try {
        held.emplace(scores_.lock());
    } catch (const WriteError&) {
        throw WriteError(folder_ / name);
    }
    put(name, replay);
}

void ReplayShelf::KeepBest(int game, std::string_view user, std::string_view key,
                           std::string_view value,
                           std::optional<std::span<const std::uint8_t>> replay) {
    const ScoreFile::Lock held = scores_.lock();
    // The score is written before the replay is touched, so a throw from here leaves the shelf as
    // it was.
    scores_.WriteString(held, user, key, value);
    const std::string name = FileName(game, Kind::Best, user);
    if (replay)
        put(name, *replay);
    else
        remove(name);
}

} // namespace store
