// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/StorageRules.h"

#include "server/Latin1.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <set>

namespace scores {

namespace {

// The one table of what differs between the dialects: {word} in a statement
// becomes the engine's spelling.
struct DialectWord {
    std::string_view word;
    std::string_view sqlite;
    std::string_view postgres;
};
constexpr DialectWord DialectWords[] = {
    {"{blob}", "BLOB", "BYTEA"},
    {"{int}", "INTEGER", "BIGINT"},
    {"{greatest}", "max", "GREATEST"},
};

constexpr int LevelMask = RankFanOut - 1;

// The players above p in a game: per level, the rows of rank_counts after p's
// value in its block (the top level: all after it). One subquery runs once
// per row of rank_levels, so the statement sets up two small plans a game
// instead of one per level; each run is still one range of the primary key.
// The total level adds nothing: every value there is 0 (a best >> 31).
std::string rankSql(int game) {
    const std::string best = "p.best" + std::to_string(game);
    const std::string value = "(" + best + " >> l.shift)";
    const std::string top = std::to_string(RankShifts.size() - 1);
    const std::string sql =
        "(SELECT SUM((SELECT COALESCE(SUM(c.players), 0) FROM rank_counts c WHERE c.game = " +
        std::to_string(game) + " AND c.level = l.level AND c.value > " + value +
        " AND c.value <= (" + value + " | CASE WHEN l.level < " + top + " THEN " +
        std::to_string(LevelMask) + " ELSE 2147483647 END))) FROM rank_levels l)";
    // A game without a best has no rank to count.
    return "CASE WHEN " + best + " > 0 THEN " + sql + " ELSE 0 END";
}

// Player p is the submission's own, with its hash.
constexpr std::string_view OwnPlayer =
    "p.name_key = CAST($1 AS {blob}) AND p.pass_hash = CAST($2 AS TEXT)";

struct Statement {
    Sql sql;
    std::string_view name;
    std::string text; // both dialects, {words} replaced
    bool postgresOnly = false;
};

std::vector<Statement> statements() {
    const std::string own(OwnPlayer);
    std::vector<Statement> list = {
        // Registrations from one client are counted under this lock, so that
        // processes on one database keep one allowance. SQLite's write lock
        // already lets one transaction at a time through.
        {Sql::LockClient, "lock_client",
         "SELECT pg_advisory_xact_lock(738164523, hashtext(encode(CAST($1 AS BYTEA), 'hex')))",
         true},
        // $1 name, $2 name key, $3 sealed hash, $4 now, $5 client or NULL,
        // $6 start of the window, $7 names allowed per window.
        {Sql::Register, "register",
         "INSERT INTO players (name, name_key, pass_hash, registered, registered_from) "
         "SELECT CAST($1 AS {blob}), CAST($2 AS {blob}), CAST($3 AS TEXT), CAST($4 AS {int}), "
         "CAST($5 AS {blob}) "
         "WHERE NOT EXISTS (SELECT 1 FROM players WHERE name_key = CAST($2 AS {blob})) "
         "AND (CAST($5 AS {blob}) IS NULL OR (SELECT COUNT(*) FROM players "
         "WHERE registered_from = CAST($5 AS {blob}) AND registered > CAST($6 AS {int})) "
         "< CAST($7 AS {int})) "
         "ON CONFLICT (name_key) DO NOTHING"},
        // $1 key, $2 hash, $3 user, $4 real name, $5 score1, $6 score2, $7 now,
        // $8 start of the window, $9 submissions a player may store per window
        // (counted in the player's row: posts since posts_since).
        {Sql::Submit, "submit",
         "INSERT INTO submissions (player, \"user\", real_name, score1, score2, at) "
         "SELECT p.id, CAST($3 AS {blob}), CAST($4 AS {blob}), CAST($5 AS INTEGER), "
         "CAST($6 AS INTEGER), CAST($7 AS {int}) FROM players p WHERE " +
             own + " AND (p.posts_since <= CAST($8 AS {int}) OR p.posts < CAST($9 AS {int}))"},
        // $1 key, $2 hash, $3 score1, $4 score2, $5 real name, $6 now, $7 start
        // of the window, $8 submissions per window. Every expression reads
        // the row as it was, so each best moves only when beaten (a tie keeps
        // the earlier date), and the count of stored submissions moves with
        // the row Submit stored.
        {Sql::Bests, "bests",
         "UPDATE players SET "
         "best1_real_name = CASE WHEN CAST($3 AS INTEGER) > best1 THEN CAST($5 AS {blob}) "
         "ELSE best1_real_name END, "
         "best1_at = CASE WHEN CAST($3 AS INTEGER) > best1 THEN CAST($6 AS {int}) "
         "ELSE best1_at END, "
         "best1 = {greatest}(best1, CAST($3 AS INTEGER)), "
         "best2_real_name = CASE WHEN CAST($4 AS INTEGER) > best2 THEN CAST($5 AS {blob}) "
         "ELSE best2_real_name END, "
         "best2_at = CASE WHEN CAST($4 AS INTEGER) > best2 THEN CAST($6 AS {int}) "
         "ELSE best2_at END, "
         "best2 = {greatest}(best2, CAST($4 AS INTEGER)), "
         "posts = CASE WHEN posts_since <= CAST($7 AS {int}) THEN 1 "
         "WHEN posts < CAST($8 AS {int}) THEN posts + 1 ELSE posts END, "
         "posts_since = CASE WHEN posts_since <= CAST($7 AS {int}) THEN CAST($6 AS {int}) "
         "ELSE posts_since END "
         "WHERE name_key = CAST($1 AS {blob}) AND pass_hash = CAST($2 AS TEXT) "
         "AND (best1 < CAST($3 AS INTEGER) OR best2 < CAST($4 AS INTEGER) "
         "OR posts_since <= CAST($7 AS {int}) OR posts < CAST($8 AS {int}))"},
        // $1 key, $2 hash: hash matches, best1, best2, players above in each
        // game, players in each game.
        {Sql::Standing, "standing",
         "SELECT CASE WHEN p.pass_hash = CAST($2 AS TEXT) THEN 1 ELSE 0 END, p.best1, p.best2, " +
             rankSql(1) + ", " + rankSql(2) +
             ", (SELECT COALESCE(MAX(players), 0) FROM rank_counts WHERE game = 1 AND level = " +
             std::to_string(RankTotalLevel) +
             ")"
             ", (SELECT COALESCE(MAX(players), 0) FROM rank_counts WHERE game = 2 AND level = " +
             std::to_string(RankTotalLevel) +
             ")"
             " FROM players p WHERE p.name_key = CAST($1 AS {blob})"},
        // $1 new token, $2 now, $3 client, $4 key, $5 hash, $6 the request's
        // token or NULL, $7 the oldest time a known session may have.
        {Sql::NewSession, "new_session",
         "INSERT INTO sessions (token, created, client) "
         "SELECT CAST($1 AS TEXT), CAST($2 AS {int}), CAST($3 AS {blob}) "
         "WHERE EXISTS (SELECT 1 FROM players WHERE name_key = CAST($4 AS {blob}) "
         "AND pass_hash = CAST($5 AS TEXT)) "
         "AND NOT EXISTS (SELECT 1 FROM sessions WHERE token = CAST($6 AS TEXT) "
         "AND created > CAST($7 AS {int}))"},
        // $1 client, $2 sessions it may keep: its oldest beyond go.
        {Sql::TrimClientSessions, "trim_client_sessions",
         "DELETE FROM sessions WHERE client = CAST($1 AS {blob}) AND (created, token) <= "
         "(SELECT created, token FROM sessions WHERE client = CAST($1 AS {blob}) "
         "ORDER BY created DESC, token DESC LIMIT 1 OFFSET CAST($2 AS {int}))"},
        // $1 the newest expired time, $2 how many at most.
        {Sql::ExpireSessions, "expire_sessions",
         "DELETE FROM sessions WHERE token IN (SELECT token FROM sessions "
         "WHERE created <= CAST($1 AS {int}) ORDER BY created LIMIT CAST($2 AS {int}))"},
        {Sql::Board1, "board1",
         "SELECT name, best1_real_name, best1, best1_at FROM players WHERE best1 > 0 "
         "ORDER BY best1 DESC, best1_at, id LIMIT CAST($1 AS {int})"},
        {Sql::Board2, "board2",
         "SELECT name, best2_real_name, best2, best2_at FROM players WHERE best2 > 0 "
         "ORDER BY best2 DESC, best2_at, id LIMIT CAST($1 AS {int})"},
    };
    return list;
}

std::string inDialect(std::string text, Engine engine) {
    for (const auto& word : DialectWords) {
        const std::string_view spelling = engine == Engine::Sqlite ? word.sqlite : word.postgres;
        for (auto at = text.find(word.word); at != std::string::npos;
             at = text.find(word.word, at + spelling.size())) {
            text.replace(at, word.word.size(), spelling);
        }
    }
    return text;
}

struct Texts {
    std::array<std::string_view, static_cast<std::size_t>(Sql::Count)> names;
    std::array<std::string, static_cast<std::size_t>(Sql::Count)> sqlite;
    std::array<std::string, static_cast<std::size_t>(Sql::Count)> postgres;
};

const Texts& texts() {
    static const Texts all = [] {
        Texts t;
        for (const auto& statement : statements()) {
            const auto i = static_cast<std::size_t>(statement.sql);
            t.names[i] = statement.name;
            t.sqlite[i] = statement.postgresOnly ? "" : inDialect(statement.text, Engine::Sqlite);
            t.postgres[i] = inDialect(statement.text, Engine::Postgres);
        }
        return t;
    }();
    return all;
}

} // namespace

std::string_view sqlName(Sql sql) {
    return texts().names[static_cast<std::size_t>(sql)];
}

const std::string& sqlText(Sql sql, Engine engine) {
    const auto i = static_cast<std::size_t>(sql);
    return engine == Engine::Sqlite ? texts().sqlite[i] : texts().postgres[i];
}

std::int64_t cellInt(const std::optional<std::string>& cell) {
    std::int64_t value = 0;
    if (cell) {
        std::from_chars(cell->data(), cell->data() + cell->size(), value);
    }
    return value;
}

void KnownNames::add(const std::string& key) {
    if (keys_.size() >= Most) {
        keys_.clear();
    }
    keys_.insert(key);
}

BatchPlan::BatchPlan(const RulesContext& context,
                     const std::vector<const SubmissionRequest*>& batch, std::int64_t unixMs)
    : known_(context.known) {
    const auto& limits = context.limits;
    const std::int64_t expired = unixMs - limits.sessionLifetime.count();
    const bool upkeep =
        ++context.batches %
            static_cast<std::uint64_t>(std::max<std::int64_t>(1, limits.sessionUpkeepEvery)) ==
        0;
    std::set<std::string> clients;
    for (const SubmissionRequest* request : batch) {
        const Submission& s = request->submission;
        const std::string key = latin1::foldCase(s.user);
        const std::string hash = context.passKey.seal(s.passHash);
        const SqlParam client =
            request->client.empty() ? SqlParam() : SqlParam::blob(request->client);
        const bool known = context.known.contains(key);
        if (!known && !request->client.empty()) {
            calls_.push_back({Sql::LockClient, {client}});
        }
        if (!known) {
            calls_.push_back(
                {Sql::Register,
                 {SqlParam::blob(s.user), SqlParam::blob(key), SqlParam::text(hash), unixMs, client,
                  unixMs - limits.registrationWindow.count(), limits.registrationsPerClient}});
        }
        const SqlParam k = SqlParam::blob(key);
        const SqlParam h = SqlParam::text(hash);
        calls_.push_back(
            {Sql::Submit,
             {k, h, SqlParam::blob(s.user), SqlParam::blob(s.realName), s.score1, s.score2, unixMs,
              unixMs - limits.submissionWindow.count(), limits.submissionsPerPlayer}});
        calls_.push_back({Sql::Bests,
                          {k, h, s.score1, s.score2, SqlParam::blob(s.realName), unixMs,
                           unixMs - limits.submissionWindow.count(), limits.submissionsPerPlayer}});
        Marks marks;
        marks.standing = calls_.size();
        calls_.push_back({Sql::Standing, {k, h}});
        marks.token = makeSessionToken();
        marks.session = calls_.size();
        calls_.push_back(
            {Sql::NewSession,
             {SqlParam::text(marks.token), unixMs, SqlParam::blob(request->client), k, h,
              isSessionToken(request->sessionToken) ? SqlParam::text(request->sessionToken)
                                                    : SqlParam(),
              expired}});
        marks.key = key;
        marks.known = known;
        marks_.push_back(std::move(marks));
        if (upkeep || !isSessionToken(request->sessionToken)) {
            clients.insert(request->client);
        }
    }
    for (const auto& client : clients) {
        calls_.push_back(
            {Sql::TrimClientSessions, {SqlParam::blob(client), limits.sessionsPerClient}});
    }
    if (upkeep) {
        calls_.push_back({Sql::ExpireSessions, {expired, limits.sessionPruneStep}});
    }
}

std::vector<RecordOutcome> BatchPlan::outcomes(const std::vector<SqlResult>& results) const {
    std::vector<RecordOutcome> outcomes;
    for (const auto& marks : marks_) {
        RecordOutcome outcome;
        const auto& standing = results.at(marks.standing).rows;
        if (standing.empty()) {
            // The name is not there: it was new, and its client had registered enough.
            outcome.registrationRefused = true;
            known_.forget(marks.key);
        } else if (known_.add(marks.key); cellInt(standing[0][0]) == 1) {
            const SqlRow& row = standing[0];
            outcome.accepted = true;
            for (int g = 0; g < GameCount; ++g) {
                auto& s = outcome.standings[g];
                s.best = static_cast<std::int32_t>(cellInt(row[1 + g]));
                s.rank = s.best > 0 ? cellInt(row[3 + g]) + 1 : 0;
                s.players = cellInt(row[5 + g]);
            }
            if (results.at(marks.session).changes > 0) {
                outcome.newSession = marks.token;
            } else {
                outcome.returning = true;
            }
        }
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

std::vector<RecordOutcome> recordBatch(SqlRunner& runner, const RulesContext& context,
                                       const std::vector<const SubmissionRequest*>& batch,
                                       std::int64_t unixMs) {
    const BatchPlan plan(context, batch, unixMs);
    return plan.outcomes(runner.transaction(plan.calls()));
}

std::vector<SqlCall> boardCalls(int limit) {
    return {{Sql::Board1, {limit}}, {Sql::Board2, {limit}}};
}

Leaderboard boardFrom(const std::vector<SqlResult>& results) {
    Leaderboard board;
    for (int g = 0; g < GameCount; ++g) {
        // The rows are the top of the order, so the players above a row are
        // exactly the rows before the first one with its best.
        std::int64_t rank = 0;
        std::int32_t previous = -1;
        std::int64_t position = 0;
        for (const SqlRow& row : results.at(g).rows) {
            ++position;
            LeaderboardEntry entry;
            entry.user = row[0].value_or("");
            entry.realName = row[1].value_or("");
            entry.score = static_cast<std::int32_t>(cellInt(row[2]));
            entry.at = cellInt(row[3]);
            if (entry.score != previous) {
                rank = position;
                previous = entry.score;
            }
            entry.rank = rank;
            board[g].push_back(std::move(entry));
        }
    }
    return board;
}

} // namespace scores
