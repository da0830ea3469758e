// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/Storage.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace scores {

// How many players each game's table shows.
inline constexpr int LeaderboardSize = 20;

// Which list a board shows.
struct BoardView {
    // Only the verified bests (ranks still count every best).
    bool verifiedOnly = false;
    // The page links to the other list: off when the page lists nothing but
    // verified bests (--verified-only).
    bool linksOther = true;
};

// The query that asks for the verified bests alone: /?verified=1.
inline constexpr std::string_view VerifiedQuery = "verified=1";

// The leaderboard as a self-contained UTF-8 HTML page (no external resources).
// generatedAt and the entries' dates are Unix times in ms, shown in UTC. A
// verified best has a mark that downloads its replay.
std::string leaderboardHtml(const Leaderboard& board, std::int64_t generatedAt,
                            BoardView view = {});

// The same data as UTF-8 JSON:
// {"games":[{"game":1,"entries":[{"rank","user","realName","score","date",
// "verified", and "replay" (its relative URL) when verified}...]}...]}
std::string leaderboardJson(const Leaderboard& board, std::int64_t generatedAt);

// "2024-05-01 14:03" (UTC) for the page, "2024-05-01T14:03:07Z" for JSON.
std::string pageDate(std::int64_t unixMs);
std::string isoDate(std::int64_t unixMs);

} // namespace scores
