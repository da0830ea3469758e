// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/Schema.h"

#include <string>
#include <utility>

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

// Exact ranks at a bounded cost (StorageRules.h): players per game and per
// best shifted right by each level's bits (RankShifts); the total level
// (31 bits) counts every player of the game. Triggers keep the counts in step
// with every write of a best in the same transaction, whoever writes it. The
// triggers' statements are the same on both engines; only their wrapping
// differs.
std::string rankTables() {
    std::string levels;
    for (std::size_t i = 0; i < RankShifts.size(); ++i) {
        levels += "(" + std::to_string(i) + ", " + std::to_string(RankShifts[i]) + "), ";
    }
    levels += "(" + std::to_string(RankTotalLevel) + ", 31)";
    return R"sql(
CREATE TABLE rank_levels (level INTEGER PRIMARY KEY, shift INTEGER NOT NULL);
INSERT INTO rank_levels (level, shift) VALUES )sql" +
           levels + R"sql(;
CREATE TABLE rank_counts (
    game INTEGER NOT NULL,
    level INTEGER NOT NULL,
    value INTEGER NOT NULL,
    players BIGINT NOT NULL,
    PRIMARY KEY (game, level, value)
);
)sql" + std::string(CountRanksSql);
}

// One game's counts when a best goes from OLD to NEW (0: none): its old rows
// lose the player, its new rows gain it. Both are upserts driven by the five
// rows of rank_levels, so each row is found through the primary key whatever
// a planner thinks of the table's size.
std::string followBest(int game, const std::string& oldBest, const std::string& newBest) {
    const std::string g = std::to_string(game);
    auto move = [&](const std::string& best, const std::string& other, const char* delta) {
        return "INSERT INTO rank_counts (game, level, value, players) SELECT " + g + ", level, " +
               best + " >> shift, " + delta + " FROM rank_levels WHERE " + best + " > 0 AND " +
               best + " <> " + other + " AND (level < " + std::to_string(RankTotalLevel) + " OR " +
               other +
               " <= 0) ON CONFLICT (game, level, value) DO UPDATE SET players = "
               "rank_counts.players + excluded.players;\n";
    };
    return move(oldBest, newBest, "-1") + move(newBest, oldBest, "1");
}

std::string bothGames(const std::string& old1, const std::string& new1, const std::string& old2,
                      const std::string& new2) {
    return followBest(1, old1, new1) + followBest(2, old2, new2);
}

std::string sqliteRanks() {
    return rankTables() + R"sql(
ALTER TABLE sessions ADD COLUMN client BLOB NOT NULL DEFAULT x'';
ALTER TABLE players ADD COLUMN posts INTEGER NOT NULL DEFAULT 0;
ALTER TABLE players ADD COLUMN posts_since INTEGER NOT NULL DEFAULT 0;
CREATE INDEX sessions_client ON sessions (client, created);
CREATE INDEX players_best1 ON players (best1 DESC, best1_at, id) WHERE best1 > 0;
CREATE INDEX players_best2 ON players (best2 DESC, best2_at, id) WHERE best2 > 0;
CREATE TRIGGER players_rank_insert AFTER INSERT ON players BEGIN
)sql" + bothGames("0", "NEW.best1", "0", "NEW.best2") +
           "END;\nCREATE TRIGGER players_rank_update AFTER UPDATE OF best1, best2 ON players "
           "BEGIN\n" +
           bothGames("OLD.best1", "NEW.best1", "OLD.best2", "NEW.best2") +
           "END;\nCREATE TRIGGER players_rank_delete AFTER DELETE ON players BEGIN\n" +
           bothGames("OLD.best1", "0", "OLD.best2", "0") + "END;\n";
}

std::string postgresRanks() {
    return rankTables() + R"sql(
DROP TABLE game_players;
ALTER TABLE sessions ADD COLUMN client BYTEA NOT NULL DEFAULT ''::bytea;
ALTER TABLE players ADD COLUMN posts INTEGER NOT NULL DEFAULT 0;
ALTER TABLE players ADD COLUMN posts_since BIGINT NOT NULL DEFAULT 0;
CREATE INDEX sessions_client ON sessions (client, created);
CREATE FUNCTION players_rank_counts() RETURNS trigger LANGUAGE plpgsql AS $body$
DECLARE
    old1 INTEGER := 0;
    old2 INTEGER := 0;
    new1 INTEGER := 0;
    new2 INTEGER := 0;
BEGIN
    IF TG_OP <> 'INSERT' THEN old1 := OLD.best1; old2 := OLD.best2; END IF;
    IF TG_OP <> 'DELETE' THEN new1 := NEW.best1; new2 := NEW.best2; END IF;
)sql" + bothGames("old1", "new1", "old2", "new2") +
           R"sql(    RETURN NULL;
END
$body$;
CREATE TRIGGER players_rank_insert AFTER INSERT ON players
    FOR EACH ROW EXECUTE FUNCTION players_rank_counts();
CREATE TRIGGER players_rank_update AFTER UPDATE OF best1, best2 ON players
    FOR EACH ROW WHEN (OLD.best1 <> NEW.best1 OR OLD.best2 <> NEW.best2)
    EXECUTE FUNCTION players_rank_counts();
CREATE TRIGGER players_rank_delete AFTER DELETE ON players
    FOR EACH ROW EXECUTE FUNCTION players_rank_counts();
)sql";
}

// A submission sent again (its reply lost, or unsure) is found among the
// player's recent ones.
constexpr std::string_view RecentSubmissions =
    "CREATE INDEX submissions_player_at ON submissions (player, at);\n";

// Replays: one per player and game, kept only while it makes that player's
// current best, so that a best is verified exactly when its replay is there.
// A session remembers the player whose accepted submission used it last, and
// when, so that the replays it sends can be told to be that player's. The
// replay goes in the transaction that changes the best, by a trigger as the
// rank counts are kept: every writer of a best drops it, with no statement
// of its own to forget. The replay's date of the best orders the verified
// board from replays_board alone.
constexpr std::string_view DropReplaysSql =
    "DELETE FROM replays WHERE player = NEW.id "
    "AND ((game = 1 AND OLD.best1 <> NEW.best1) OR (game = 2 AND OLD.best2 <> NEW.best2));\n";

constexpr std::string_view ReplayTables = R"sql(
ALTER TABLE sessions ADD COLUMN player {int};
ALTER TABLE sessions ADD COLUMN bound_at {int};
CREATE TABLE replays (
    player {int} NOT NULL REFERENCES players(id),
    game INTEGER NOT NULL,
    score INTEGER NOT NULL,
    best_at {int} NOT NULL,
    digest TEXT NOT NULL UNIQUE,
    stored {int} NOT NULL,
    file {blob} NOT NULL,
    PRIMARY KEY (player, game)
);
CREATE INDEX replays_board ON replays (game, score DESC, best_at, player);
)sql";

std::string replayTables(std::string_view integer, std::string_view blob) {
    std::string sql(ReplayTables);
    for (const auto& [word, spelling] : {std::pair{std::string_view("{int}"), integer},
                                         std::pair{std::string_view("{blob}"), blob}}) {
        for (auto at = sql.find(word); at != std::string::npos; at = sql.find(word, at)) {
            sql.replace(at, word.size(), spelling);
        }
    }
    return sql;
}

std::string sqliteReplays() {
    return replayTables("INTEGER", "BLOB") +
           "CREATE TRIGGER players_replay_drop AFTER UPDATE OF best1, best2 ON players\n"
           "    WHEN OLD.best1 <> NEW.best1 OR OLD.best2 <> NEW.best2 BEGIN\n" +
           std::string(DropReplaysSql) + "END;\n";
}

std::string postgresReplays() {
    return replayTables("BIGINT", "BYTEA") +
           "CREATE FUNCTION players_drop_replays() RETURNS trigger LANGUAGE plpgsql AS $body$\n"
           "BEGIN\n" +
           std::string(DropReplaysSql) +
           "    RETURN NULL;\n"
           "END\n"
           "$body$;\n"
           "CREATE TRIGGER players_replay_drop AFTER UPDATE OF best1, best2 ON players\n"
           "    FOR EACH ROW WHEN (OLD.best1 <> NEW.best1 OR OLD.best2 <> NEW.best2)\n"
           "    EXECUTE FUNCTION players_drop_replays();\n";
}

} // namespace

const std::vector<Migration>& migrations() {
    static const std::string sqlite4 = sqliteRanks();
    static const std::string postgres4 = postgresRanks();
    static const std::string sqlite6 = sqliteReplays();
    static const std::string postgres6 = postgresReplays();
    static const std::vector<Migration> steps = {
        {1, SqliteTables, PostgresTables},         {2, SqliteLimits, PostgresLimits, true},
        {3, SqliteCounts, PostgresCounts},         {4, sqlite4, postgres4},
        {5, RecentSubmissions, RecentSubmissions}, {6, sqlite6, postgres6},
    };
    return steps;
}

} // namespace scores
