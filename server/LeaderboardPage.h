// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/Storage.h"

#include <cstdint>
#include <string>

namespace scores {

// How many players each game's table shows.
inline constexpr int LeaderboardSize = 20;

// The leaderboard as a self-contained UTF-8 HTML page (no external resources).
// generatedAt and the entries' dates are Unix times in ms, shown in UTC.
std::string leaderboardHtml(const Leaderboard& board, std::int64_t generatedAt);

// The same data as UTF-8 JSON:
// {"games":[{"game":1,"entries":[{"rank","user","realName","score","date"}...]}...]}
std::string leaderboardJson(const Leaderboard& board, std::int64_t generatedAt);

// "2024-05-01 14:03" (UTC) for the page, "2024-05-01T14:03:07Z" for JSON.
std::string pageDate(std::int64_t unixMs);
std::string isoDate(std::int64_t unixMs);

} // namespace scores
