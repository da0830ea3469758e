// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace store {

class ScoreFile;

// The replays kept beside scores.ini, in the folder replays/ (made 0700 on
// the first write; files 0600): per game and player the best run and the
// last run flown, as "game1-best-<user>.skreplay", "game2-last-<user>..."
// Every write takes scores.ini's lock and replaces its file as scores.ini is
// replaced: a temporary file, synced and renamed over it.
class ReplayShelf {
public:
    enum class Kind { Best, Last };

    explicit ReplayShelf(ScoreFile& scores);

    // <the directory of scoresFile>/replays
    static std::filesystem::path FolderFor(const std::filesystem::path& scoresFile);
    // The file's name for `game` (1 or 2). <user> is the user name as
    // scores.ini matches its section (IniText::SectionKey), so names that
    // share a section share a file, and every byte of it outside
    // [a-z0-9_-] is written %XX: a name can hold no '/' and never be "." or
    // "..". One whose escaped form passes 200 bytes keeps its first 180 and
    // "~" with a hash of the whole (FNV-1a, 16 hex digits), so that the file
    // name stays within the 255 bytes a file system takes.
    static std::string FileName(int game, Kind kind, std::string_view user);
    std::filesystem::path PathOf(int game, Kind kind, std::string_view user) const;

    // Replaces the player's last run of `game`. Throws WriteError naming the replay.
    void KeepLast(int game, std::string_view user, std::span<const std::uint8_t> replay);

    // A better best, under one lock: `value` under `key` in the player's
    // section of scores.ini first, then `replay` as the best run. Without a
    // replay the best run kept before goes, since it no longer shows the
    // best. Throws WriteError naming the file that failed: scores.ini (then
    // nothing is written) or the replay (the best is written by then).
    void KeepBest(int game, std::string_view user, std::string_view key, std::string_view value,
                  std::optional<std::span<const std::uint8_t>> replay);

private:
    void put(const std::string& name, std::span<const std::uint8_t> replay) const;
    void remove(const std::string& name) const;

    ScoreFile& scores_;
    std::filesystem::path folder_;
};

} // namespace store
