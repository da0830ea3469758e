#include "server/Schema.h"

namespace scores {

namespace {

// Names are Latin-1 bytes, so they are BLOBs (BYTEA): SQLite would take TEXT
// for UTF-8. A player's bests live in the player's row, so that a submission
// touches few pages: the new submission row and that one player row.
constexpr std::string_view SqliteTables = R"sql(
CREATE TABLE IF NOT EXISTS players (
    id INTEGER PRIMARY KEY,
    name BLOB NOT NULL,
    name_key BLOB NOT NULL UNIQUE,
    pass_hash TEXT NOT NULL,
    registered INTEGER NOT NULL,
    best1 INTEGER NOT NULL DEFAULT 0,
    best1_real_name BLOB,
    best1_at INTEGER,
    best2 INTEGER NOT NULL DEFAULT 0,
    best2_real_name BLOB,
    best2_at INTEGER
);
CREATE TABLE IF NOT EXISTS submissions (
    id INTEGER PRIMARY KEY,
    player INTEGER NOT NULL REFERENCES players(id),
    user BLOB NOT NULL,
    real_name BLOB NOT NULL,
    score1 INTEGER NOT NULL,
    score2 INTEGER NOT NULL,
    at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS sessions (
    token TEXT PRIMARY KEY,
    created INTEGER NOT NULL
) WITHOUT ROWID;
)sql";

constexpr std::string_view PostgresTables = R"sql(
CREATE TABLE IF NOT EXISTS players (
    id BIGSERIAL PRIMARY KEY,
    name BYTEA NOT NULL,
    name_key BYTEA NOT NULL UNIQUE,
    pass_hash TEXT NOT NULL,
    registered BIGINT NOT NULL,
    best1 INTEGER NOT NULL DEFAULT 0,
    best1_real_name BYTEA,
    best1_at BIGINT,
    best2 INTEGER NOT NULL DEFAULT 0,
    best2_real_name BYTEA,
    best2_at BIGINT
);
CREATE TABLE IF NOT EXISTS submissions (
    id BIGSERIAL PRIMARY KEY,
    player BIGINT NOT NULL REFERENCES players(id),
    "user" BYTEA NOT NULL,
    real_name BYTEA NOT NULL,
    score1 INTEGER NOT NULL,
    score2 INTEGER NOT NULL,
    at BIGINT NOT NULL
);
CREATE TABLE IF NOT EXISTS sessions (
    token TEXT PRIMARY KEY,
    created BIGINT NOT NULL
);
)sql";

// Who registered a name, for the limit per client; sessions by age, for
// expiry. SQLite keeps the ranks in memory (one process owns the file);
// PostgreSQL counts them from an index on each best, since any process may
// have changed them.
constexpr std::string_view SqliteLimits = R"sql(
ALTER TABLE players ADD COLUMN registered_from BLOB;
CREATE INDEX players_registered_from ON players (registered_from, registered);
CREATE INDEX sessions_created ON sessions (created);
)sql";

constexpr std::string_view PostgresLimits = R"sql(
ALTER TABLE players ADD COLUMN registered_from BYTEA;
CREATE INDEX players_registered_from ON players (registered_from, registered);
CREATE INDEX sessions_created ON sessions (created);
CREATE INDEX players_best1 ON players (best1 DESC, best1_at, id) WHERE best1 > 0;
CREATE INDEX players_best2 ON players (best2 DESC, best2_at, id) WHERE best2 > 0;
)sql";

// The number of players with a score in each game, kept beside the bests so
// that a reply need not count the whole table. SQLite counts in memory.
constexpr std::string_view SqliteCounts = "";

constexpr std::string_view PostgresCounts = R"sql(
CREATE TABLE game_players (game INTEGER PRIMARY KEY, players BIGINT NOT NULL);
INSERT INTO game_players (game, players)
    SELECT 1, COUNT(*) FROM players WHERE best1 > 0
    UNION ALL SELECT 2, COUNT(*) FROM players WHERE best2 > 0;
)sql";

} // namespace

const std::vector<Migration>& migrations() {
    static const std::vector<Migration> steps = {
        {1, SqliteTables, PostgresTables},
        {2, SqliteLimits, PostgresLimits, true},
        {3, SqliteCounts, PostgresCounts},
    };
    return steps;
}

} // namespace scores
