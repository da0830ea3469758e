// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace scores {

enum class Engine { Sqlite, Postgres };

// One step of the schema, in each engine's dialect. Both engines run the same
// steps in the same order from the version they find in schema_version (0 when
// the table is missing: a new database, or one made before versions were kept).
struct Migration {
    int version;
    std::string_view sqlite;
    std::string_view postgres;
    // After the SQL: seal every password hash that is still the wire hash.
    bool sealsPasswords = false;

    std::string_view sql(Engine engine) const {
        return engine == Engine::Sqlite ? sqlite : postgres;
    }
};

const std::vector<Migration>& migrations();

// The levels of rank_counts (see StorageRules.h): level i counts players by
// their best shifted right by RankShifts[i] bits, so that a level's block
// holds RankFanOut values of the level below; level RankShifts.size() (shift
// 31) counts every player of the game. With 4 bits a level, a rank sums at
// most 15 rows of each level and the 21 rows of the top one.
inline constexpr std::array<int, 6> RankShifts = {0, 4, 8, 12, 16, 20};
inline constexpr int RankFanOut = 16;
inline constexpr int RankTotalLevel = static_cast<int>(RankShifts.size());

// Counts every player's best into rank_counts, from nothing; run once rank_levels
// and players are filled.
inline constexpr std::string_view CountRanksSql = R"sql(
INSERT INTO rank_counts (game, level, value, players)
    SELECT 1, l.level, p.best1 >> l.shift, COUNT(*) FROM players p, rank_levels l
    WHERE p.best1 > 0 GROUP BY l.level, p.best1 >> l.shift;
INSERT INTO rank_counts (game, level, value, players)
    SELECT 2, l.level, p.best2 >> l.shift, COUNT(*) FROM players p, rank_levels l
    WHERE p.best2 > 0 GROUP BY l.level, p.best2 >> l.shift;
)sql";

// Creates schema_version when missing; the one statement both engines run first.
inline constexpr std::string_view VersionTableSql =
    "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)";
inline constexpr std::string_view ReadVersionSql =
    "SELECT COALESCE(MAX(version), 0) FROM schema_version";

} // namespace scores
