// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/StorageRules.h"

#include "common/Latin1.h"

#include <algorithm>
#include <array>
#include <bit>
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

// The levels a rank sums, with the mask of a value's block (the top level:
// all values). Carried by the statement as rows: read from rank_levels, that
// table would be scanned again for every row and game.
std::string levelsCte() {
    std::string rows;
    for (std::size_t i = 0; i < RankShifts.size(); ++i) {
        const bool top = i + 1 == RankShifts.size();
        rows += (i == 0 ? "(" : ", (") + std::to_string(i) + ", " + std::to_string(RankShifts[i]) +
                ", " + (top ? "2147483647" : std::to_string(LevelMask)) + ")";
    }
    return "levels (level, shift, mask) AS (VALUES " + rows + ")";
}

// The players above p in a game: per level, the rows of rank_counts after p's
// value in its block. One subquery runs once per level, so the statement sets
// up two small plans a game instead of one per level; each run is still one
// range of the primary key. The total level adds nothing: every value there
// is 0 (a best >> 31).
std::string rankSql(int game) {
    const std::string best = "p.best" + std::to_string(game);
    const std::string value = "(" + best + " >> l.shift)";
    const std::string sql =
        "(SELECT SUM((SELECT COALESCE(SUM(c.players), 0) FROM rank_counts c WHERE c.game = " +
        std::to_string(game) + " AND c.level = l.level AND c.value > " + value +
        " AND c.value <= (" + value + " | l.mask))) FROM levels l)";
    // A game without a best has no rank to count.
    return "CASE WHEN " + best + " > 0 THEN " + sql + " ELSE 0 END";
}

struct RuleStatement {
    Sql sql;
    std::string_view name;
    std::string text; // both dialects, {words} replaced
    bool postgresOnly = false;
    // A statement over a segment's rows reads them as v, a VALUES list put in
    // place of {rows}: one row per submission, each value cast to its type, its
    // parameters numbered after the statement's own $1..$shared.
    std::vector<std::string_view> rowTypes = {};
    int shared = 0;
};

// The players above p in a game, counted in rank_counts.
std::string standingColumns() {
    return rankSql(1) + ", " + rankSql(2) +
           ", (SELECT COALESCE(MAX(players), 0) FROM rank_counts WHERE game = 1 AND level = " +
           std::to_string(RankTotalLevel) +
           ")"
           ", (SELECT COALESCE(MAX(players), 0) FROM rank_counts WHERE game = 2 AND level = " +
           std::to_string(RankTotalLevel) + ")";
}

std::string outcomeCode(ReplayOutcome outcome) {
    return std::to_string(static_cast<int>(outcome));
}

// Player p's best in game (an expression); NULL for a game that is not one.
std::string bestOf(const std::string& game) {
    return "CASE " + game + " WHEN 1 THEN p.best1 WHEN 2 THEN p.best2 END";
}

// A replay is its session's player's when the session is known and was bound
// lately, and that player's name is the replay's; it counts for the current
// best alone (a game without a best has none to verify).
std::string replayCheckSql() {
    return "SELECT CASE WHEN p.id IS NULL THEN " + outcomeCode(ReplayOutcome::NoSession) +
           " WHEN p.name_key <> u.k THEN " + outcomeCode(ReplayOutcome::OtherPlayer) +
           " WHEN u.score <= 0 OR COALESCE(" + bestOf("u.game") + ", 0) <> u.score THEN " +
           outcomeCode(ReplayOutcome::NotCurrentBest) + " ELSE " +
           outcomeCode(ReplayOutcome::Stored) +
           " END AS outcome, p.id AS player, u.game, u.score, "
           "CASE u.game WHEN 1 THEN p.best1_at ELSE p.best2_at END AS best_at "
           "FROM (SELECT CAST($1 AS TEXT) AS t, CAST($2 AS {blob}) AS k, CAST($3 AS {int}) AS "
           "game, CAST($4 AS {int}) AS score) u "
           "LEFT JOIN sessions s ON s.token = u.t AND s.bound_at > CAST($5 AS {int}) "
           "AND s.created > CAST($6 AS {int}) LEFT JOIN players p ON p.id = s.player";
}

// Every best of a game, each with its replay's digest when one verifies it;
// the ranks come from the order (boardFrom).
std::string boardSql(int game) {
    const std::string g = std::to_string(game);
    const std::string best = "p.best" + g;
    return "SELECT p.name, p.best" + g + "_real_name, " + best + ", p.best" + g +
           "_at, r.digest FROM players p LEFT JOIN replays r ON r.player = p.id AND r.game = " + g +
           " AND r.score = " + best + " WHERE " + best + " > 0 ORDER BY " + best + " DESC, p.best" +
           g + "_at, p.id LIMIT CAST($1 AS {int})";
}

// The verified bests alone, in the board's order (a replay's score and date
// are its best's), each with the players above it among every best.
std::string verifiedBoardSql(int game) {
    const std::string g = std::to_string(game);
    const std::string best = "p.best" + g;
    return "WITH " + levelsCte() + " SELECT p.name, p.best" + g + "_real_name, " + best +
           ", p.best" + g + "_at, r.digest, " + rankSql(game) +
           " FROM replays r CROSS JOIN players p WHERE r.game = " + g +
           " AND p.id = r.player AND r.score = " + best +
           " ORDER BY r.score DESC, r.best_at, r.player LIMIT CAST($1 AS {int})";
}

std::vector<RuleStatement> statements() {
    std::vector<RuleStatement> list = {
        // Registrations from one client are counted under this lock, so that
        // processes on one database keep one allowance. SQLite's write lock
        // already lets one transaction at a time through.
        {Sql::LockClient, "lock_client",
         "SELECT pg_advisory_xact_lock(738164523, hashtext(encode(CAST($1 AS BYTEA), 'hex')))",
         true},
        // $1 name, $2 name key, $3 sealed hash, $4 now, $5 client or NULL,
        // $6 start of the window, $7 names allowed per window. One row at a
        // time: each registration counts the client's earlier ones.
        {Sql::Register, "register",
         "INSERT INTO players (name, name_key, pass_hash, registered, registered_from) "
         "SELECT CAST($1 AS {blob}), CAST($2 AS {blob}), CAST($3 AS TEXT), CAST($4 AS {int}), "
         "CAST($5 AS {blob}) "
         "WHERE NOT EXISTS (SELECT 1 FROM players WHERE name_key = CAST($2 AS {blob})) "
         "AND (CAST($5 AS {blob}) IS NULL OR (SELECT COUNT(*) FROM players "
         "WHERE registered_from = CAST($5 AS {blob}) AND registered > CAST($6 AS {int})) "
         "< CAST($7 AS {int})) "
         "ON CONFLICT (name_key) DO NOTHING"},
        // $1 now, $2 start of the window, $3 submissions a player may store per
        // window (counted in the player's row: posts since posts_since), $4 the
        // oldest time of a submission that one sent again repeats.
        // Player p is the row's own, with its hash. (CROSS JOIN keeps SQLite's
        // loop over the few rows of v; PostgreSQL plans it as any join.) One
        // identical to a recent one (same scores and real name) is a client
        // sending again what it was not sure had been stored: it is not stored twice.
        {Sql::Submit,
         "submit",
         "WITH v (k, h, usr, real_name, s1, s2) AS (VALUES {rows}) "
         "INSERT INTO submissions (player, \"user\", real_name, score1, score2, at) "
         "SELECT p.id, v.usr, v.real_name, v.s1, v.s2, CAST($1 AS {int}) "
         "FROM v CROSS JOIN players p WHERE p.name_key = v.k AND p.pass_hash = v.h "
         "AND (p.posts_since <= CAST($2 AS {int}) OR p.posts < CAST($3 AS {int})) "
         "AND NOT EXISTS (SELECT 1 FROM submissions s WHERE s.player = p.id "
         "AND s.at >= CAST($4 AS {int}) AND s.score1 = v.s1 AND s.score2 = v.s2 "
         "AND s.real_name = v.real_name)",
         false,
         {"{blob}", "TEXT", "{blob}", "{blob}", "INTEGER", "INTEGER"},
         4},
        // $1 now, $2 start of the window, $3 submissions per window. Every
        // expression reads the row as it was, so each best moves only when
        // beaten (a tie keeps the earlier date), and the count of stored
        // submissions moves with the row Submit stored.
        {Sql::Bests,
         "bests",
         "WITH v (k, h, s1, s2, real_name) AS (VALUES {rows}) "
         "UPDATE players SET "
         "best1_real_name = CASE WHEN v.s1 > best1 THEN v.real_name ELSE best1_real_name END, "
         "best1_at = CASE WHEN v.s1 > best1 THEN CAST($1 AS {int}) ELSE best1_at END, "
         "best1 = {greatest}(best1, v.s1), "
         "best2_real_name = CASE WHEN v.s2 > best2 THEN v.real_name ELSE best2_real_name END, "
         "best2_at = CASE WHEN v.s2 > best2 THEN CAST($1 AS {int}) ELSE best2_at END, "
         "best2 = {greatest}(best2, v.s2), "
         "posts = CASE WHEN posts_since <= CAST($2 AS {int}) THEN 1 "
         "WHEN posts < CAST($3 AS {int}) THEN posts + 1 ELSE posts END, "
         "posts_since = CASE WHEN posts_since <= CAST($2 AS {int}) THEN CAST($1 AS {int}) "
         "ELSE posts_since END "
         "FROM v WHERE name_key = v.k AND pass_hash = v.h "
         "AND (best1 < v.s1 OR best2 < v.s2 "
         "OR posts_since <= CAST($2 AS {int}) OR posts < CAST($3 AS {int}))",
         false,
         {"{blob}", "TEXT", "INTEGER", "INTEGER", "{blob}"},
         3},
        // Per row: its number, hash matches, best1, best2, players above in
        // each game, players in each game.
        {Sql::Standing,
         "standing",
         "WITH v (k, h, i) AS (VALUES {rows}), " + levelsCte() +
             " SELECT v.i, CASE WHEN p.pass_hash = v.h THEN 1 ELSE 0 END, p.best1, p.best2, " +
             standingColumns() + " FROM v CROSS JOIN players p WHERE p.name_key = v.k",
         false,
         {"{blob}", "TEXT", "{int}"}},
        // $1 now, $2 the oldest time a known session may have. Per row: a new
        // token bound to the row's player, unless the request's is known and
        // young. Returns the tokens made.
        {Sql::NewSession,
         "new_session",
         "WITH v (t, client, k, h, old) AS (VALUES {rows}) "
         "INSERT INTO sessions (token, created, client, player, bound_at) "
         "SELECT v.t, CAST($1 AS {int}), v.client, p.id, CAST($1 AS {int}) "
         "FROM v CROSS JOIN players p WHERE p.name_key = v.k AND p.pass_hash = v.h "
         "AND NOT EXISTS (SELECT 1 FROM sessions s WHERE s.token = v.old "
         "AND s.created > CAST($2 AS {int})) RETURNING token",
         false,
         {"TEXT", "{blob}", "{blob}", "TEXT", "TEXT"},
         2},
        // $1 now, $2 the oldest time a known session may have. Per row: the
        // request's session, when known and young, is bound to the row's
        // player from now (a segment holds a token once: see BatchPlan).
        {Sql::BindSession,
         "bind_session",
         "WITH v (old, k, h) AS (VALUES {rows}) "
         "UPDATE sessions SET player = p.id, bound_at = CAST($1 AS {int}) "
         "FROM v CROSS JOIN players p WHERE sessions.token = v.old "
         "AND sessions.created > CAST($2 AS {int}) AND p.name_key = v.k AND p.pass_hash = v.h",
         false,
         {"TEXT", "{blob}", "TEXT"},
         2},
        // $1 token, $2 name key, $3 game, $4 score, $5 the oldest binding
        // that counts, $6 the oldest time a known session may have. What
        // becomes of the replay, and for ReplayStore the player and the date
        // of the best.
        {Sql::ReplayCheck, "replay_check", replayCheckSql()},
        // The same, then $7 digest, $8 now, $9 the file: stored when the check
        // passes, in place of the player's replay of that game.
        {Sql::ReplayStore, "replay_store",
         "INSERT INTO replays (player, game, score, best_at, digest, stored, file) "
         "SELECT w.player, w.game, w.score, COALESCE(w.best_at, 0), CAST($7 AS TEXT), "
         "CAST($8 AS {int}), CAST($9 AS {blob}) FROM (" +
             replayCheckSql() + ") w WHERE w.outcome = " + outcomeCode(ReplayOutcome::Stored) +
             " ON CONFLICT (player, game) DO UPDATE SET score = excluded.score, "
             "best_at = excluded.best_at, digest = excluded.digest, stored = excluded.stored, "
             "file = excluded.file"},
        // $1 digest: the replay, while it makes its player's best.
        {Sql::ReplayByDigest, "replay_by_digest",
         "SELECT r.file, p.name, r.game, r.score FROM replays r CROSS JOIN players p "
         "WHERE r.digest = CAST($1 AS TEXT) AND p.id = r.player AND r.score = " +
             bestOf("r.game") + " AND r.score > 0"},
        // $1 client, $2 sessions it may keep: its oldest beyond go.
        {Sql::TrimClientSessions, "trim_client_sessions",
         "DELETE FROM sessions WHERE client = CAST($1 AS {blob}) AND (created, token) <= "
         "(SELECT created, token FROM sessions WHERE client = CAST($1 AS {blob}) "
         "ORDER BY created DESC, token DESC LIMIT 1 OFFSET CAST($2 AS {int}))"},
        // $1 the newest expired time, $2 how many at most.
        {Sql::ExpireSessions, "expire_sessions",
         "DELETE FROM sessions WHERE token IN (SELECT token FROM sessions "
         "WHERE created <= CAST($1 AS {int}) ORDER BY created LIMIT CAST($2 AS {int}))"},
        {Sql::Board1, "board1", boardSql(1)},
        {Sql::Board2, "board2", boardSql(2)},
        {Sql::VerifiedBoard1, "verified_board1", verifiedBoardSql(1)},
        {Sql::VerifiedBoard2, "verified_board2", verifiedBoardSql(2)},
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

// The VALUES list of rows rows: (CAST($n AS type), ...), ...
std::string valuesList(const RuleStatement& statement, int rows) {
    std::string list;
    int n = statement.shared;
    for (int r = 0; r < rows; ++r) {
        list += r == 0 ? "(" : ", (";
        for (std::size_t c = 0; c < statement.rowTypes.size(); ++c) {
            list += (c == 0 ? "CAST($" : ", CAST($") + std::to_string(++n) + " AS " +
                    std::string(statement.rowTypes[c]) + ")";
        }
        list += ")";
    }
    return list;
}

struct Variants {
    std::vector<SqlVariant> list;
    // Per Sql, the index of its first variant in list, and the values of one
    // of its rows (0: not a statement over rows).
    std::array<std::size_t, static_cast<std::size_t>(Sql::Count)> first{};
    std::array<std::size_t, static_cast<std::size_t>(Sql::Count)> width{};
};

const Variants& variants() {
    static const Variants all = [] {
        Variants v;
        for (const auto& statement : statements()) {
            v.first[static_cast<std::size_t>(statement.sql)] = v.list.size();
            v.width[static_cast<std::size_t>(statement.sql)] = statement.rowTypes.size();
            const int most = statement.rowTypes.empty() ? 1 : MaxRows;
            for (int rows = 1; rows <= most; rows *= 2) {
                std::string text = statement.text;
                if (!statement.rowTypes.empty()) {
                    text.replace(text.find("{rows}"), 6, valuesList(statement, rows));
                }
                SqlVariant one;
                one.name = std::string(statement.name) +
                           (statement.rowTypes.empty() ? "" : "_" + std::to_string(rows));
                one.sqlite = statement.postgresOnly ? "" : inDialect(text, Engine::Sqlite);
                one.postgres = inDialect(text, Engine::Postgres);
                v.list.push_back(std::move(one));
            }
        }
        return v;
    }();
    return all;
}

} // namespace

const std::vector<SqlVariant>& sqlVariants() {
    return variants().list;
}

std::size_t variantOf(const SqlCall& call) {
    return variants().first[static_cast<std::size_t>(call.sql)] +
           static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(call.rows)));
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

struct BatchPlan::Planned {
    const SubmissionRequest* request;
    std::string key;
    std::string hash;
};

BatchPlan::BatchPlan(const RulesContext& context, std::span<const SubmissionRequest> batch,
                     std::int64_t unixMs)
    : known_(context.known) {
    const auto& limits = context.limits;
    const std::int64_t expired = unixMs - limits.sessionLifetime.count();
    const bool upkeep =
        ++context.batches %
            static_cast<std::uint64_t>(std::max<std::int64_t>(1, limits.sessionUpkeepEvery)) ==
        0;
    std::vector<Planned> planned;
    std::set<std::string> clients;
    for (const SubmissionRequest& request : batch) {
        planned.push_back({&request, common::latin1::foldCase(request.submission.user),
                           context.passKey.seal(request.submission.passHash)});
        if (upkeep || !isSessionToken(request.sessionToken)) {
            clients.insert(request.client);
        }
    }
    // Segments: runs of the batch in which no name (and no session token)
    // comes twice, so that each statement takes a segment's rows at once and
    // a name's later submission still sees its earlier one; a session is
    // bound to the player of the last submission that used it.
    for (std::size_t begin = 0; begin < planned.size();) {
        std::set<std::string_view> keys;
        std::set<std::string_view> tokens;
        std::size_t end = begin;
        while (end < planned.size() && end - begin < MaxRows &&
               keys.insert(planned[end].key).second &&
               (!isSessionToken(planned[end].request->sessionToken) ||
                tokens.insert(planned[end].request->sessionToken).second)) {
            ++end;
        }
        addSegment(context, {planned.data() + begin, end - begin}, unixMs);
        begin = end;
    }
    for (const auto& client : clients) {
        calls_.push_back(
            {Sql::TrimClientSessions, {SqlParam::blob(client), limits.sessionsPerClient}});
    }
    if (upkeep) {
        calls_.push_back({Sql::ExpireSessions, {expired, limits.sessionPruneStep}});
    }
}

void BatchPlan::addSegment(const RulesContext& context, std::span<const Planned> segment,
                           std::int64_t unixMs) {
    const auto& limits = context.limits;
    const std::int64_t windowStart = unixMs - limits.submissionWindow.count();
    // New names first, one at a time, each counted against its client's allowance.
    for (const Planned& row : segment) {
        if (context.known.contains(row.key)) {
            continue;
        }
        const Submission& s = row.request->submission;
        const SqlParam client =
            row.request->client.empty() ? SqlParam() : SqlParam::blob(row.request->client);
        if (!row.request->client.empty()) {
            calls_.push_back({Sql::LockClient, {client}});
        }
        calls_.push_back(
            {Sql::Register,
             {SqlParam::blob(s.user), SqlParam::blob(row.key), SqlParam::text(row.hash), unixMs,
              client, unixMs - limits.registrationWindow.count(), limits.registrationsPerClient}});
    }
    const int rows = static_cast<int>(std::bit_ceil(segment.size()));
    // In the order they run; the calls' own parameters first, then the rows'.
    const std::int64_t sessionsSince = unixMs - limits.sessionLifetime.count();
    std::array<SqlCall, 5> calls = {
        SqlCall{Sql::Submit,
                {unixMs, windowStart, limits.submissionsPerPlayer,
                 unixMs - limits.repeatWindow.count()},
                rows},
        SqlCall{Sql::Bests, {unixMs, windowStart, limits.submissionsPerPlayer}, rows},
        SqlCall{Sql::Standing, {}, rows}, SqlCall{Sql::NewSession, {unixMs, sessionsSince}, rows},
        SqlCall{Sql::BindSession, {unixMs, sessionsSince}, rows}};
    auto& [submit, bests, standing, session, bind] = calls;
    for (std::size_t i = 0; i < segment.size(); ++i) {
        const Planned& row = segment[i];
        const Submission& s = row.request->submission;
        const SqlParam k = SqlParam::blob(row.key);
        const SqlParam h = SqlParam::text(row.hash);
        const SqlParam realName = SqlParam::blob(s.realName);
        submit.params.insert(submit.params.end(),
                             {k, h, SqlParam::blob(s.user), realName, s.score1, s.score2});
        bests.params.insert(bests.params.end(), {k, h, s.score1, s.score2, realName});
        standing.params.insert(standing.params.end(), {k, h, static_cast<std::int64_t>(i)});
        Marks marks;
        marks.standing = calls_.size() + 2;
        marks.row = static_cast<std::int64_t>(i);
        marks.session = calls_.size() + 3;
        marks.token = makeSessionToken();
        marks.key = row.key;
        const std::string& token = row.request->sessionToken;
        const SqlParam old = isSessionToken(token) ? SqlParam::text(token) : SqlParam();
        session.params.insert(
            session.params.end(),
            {SqlParam::text(marks.token), SqlParam::blob(row.request->client), k, h, old});
        bind.params.insert(bind.params.end(), {old, k, h});
        marks_.push_back(std::move(marks));
    }
    // The rows past the segment's are NULLs, which match no player.
    const std::size_t padding = static_cast<std::size_t>(rows) - segment.size();
    for (SqlCall& call : calls) {
        call.params.resize(call.params.size() +
                           padding * variants().width[static_cast<std::size_t>(call.sql)]);
        calls_.push_back(std::move(call));
    }
}

std::vector<RecordOutcome> BatchPlan::outcomes(const std::vector<SqlResult>& results) {
    std::vector<RecordOutcome> outcomes;
    for (const auto& marks : marks_) {
        RecordOutcome outcome;
        const auto& rows = results.at(marks.standing).rows;
        const auto found = std::find_if(rows.begin(), rows.end(), [&](const SqlRow& row) {
            return cellInt(row[0]) == marks.row;
        });
        if (found == rows.end()) {
            // The name is not there: it was new, and its client had registered enough.
            outcome.registrationRefused = true;
            known_.forget(marks.key);
        } else if (known_.add(marks.key); cellInt((*found)[1]) == 1) {
            const SqlRow& row = *found;
            outcome.accepted = true;
            for (int g = 0; g < GameCount; ++g) {
                auto& s = outcome.standings[g];
                s.best = static_cast<std::int32_t>(cellInt(row[2 + g]));
                s.rank = s.best > 0 ? cellInt(row[4 + g]) + 1 : 0;
                s.players = cellInt(row[6 + g]);
            }
            const auto& made = results.at(marks.session).rows;
            if (std::any_of(made.begin(), made.end(),
                            [&](const SqlRow& row) { return row[0] == marks.token; })) {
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
                                       std::span<const SubmissionRequest> batch,
                                       std::int64_t unixMs) {
    BatchPlan plan(context, batch, unixMs);
    return plan.outcomes(runner.transaction(plan.calls()));
}

std::vector<SqlCall> boardCalls(const BoardQuery& query) {
    const std::int64_t limit = query.limit;
    if (query.verifiedOnly) {
        return {{Sql::VerifiedBoard1, {limit}}, {Sql::VerifiedBoard2, {limit}}};
    }
    return {{Sql::Board1, {limit}}, {Sql::Board2, {limit}}};
}

Leaderboard boardFrom(const std::vector<SqlResult>& results) {
    Leaderboard board;
    for (int g = 0; g < GameCount; ++g) {
        // The rows of every best are the top of the order, so the players
        // above a row are exactly the rows before the first one with its best.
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
            entry.verified = row[4].has_value();
            entry.replayDigest = row[4].value_or("");
            if (entry.score != previous) {
                rank = position;
                previous = entry.score;
            }
            // The verified board leaves bests out: it reads the players above.
            entry.rank = row.size() > 5 ? cellInt(row[5]) + 1 : rank;
            board[g].push_back(std::move(entry));
        }
    }
    return board;
}

std::vector<SqlCall> replayCalls(std::span<const ReplayUpload> uploads, const StorageLimits& limits,
                                 std::int64_t unixMs) {
    std::vector<SqlCall> calls;
    for (const ReplayUpload& upload : uploads) {
        std::vector<SqlParam> check = {SqlParam::text(upload.sessionToken),
                                       SqlParam::blob(upload.nameKey),
                                       std::int64_t{upload.game},
                                       std::int64_t{upload.score},
                                       unixMs - limits.replayBinding.count(),
                                       unixMs - limits.sessionLifetime.count()};
        calls.push_back({Sql::ReplayCheck, check});
        check.insert(check.end(),
                     {SqlParam::text(upload.digest), unixMs, SqlParam::blob(upload.file)});
        calls.push_back({Sql::ReplayStore, std::move(check)});
    }
    return calls;
}

std::vector<ReplayOutcome> replayOutcomes(const std::vector<SqlResult>& results) {
    std::vector<ReplayOutcome> outcomes;
    for (std::size_t i = 0; i + 1 < results.size(); i += 2) {
        const auto& rows = results[i].rows;
        outcomes.push_back(rows.empty() ? ReplayOutcome::NoSession
                                        : static_cast<ReplayOutcome>(cellInt(rows.front()[0])));
    }
    return outcomes;
}

std::vector<SqlCall> replayByDigestCalls(const std::string& digest) {
    return {{Sql::ReplayByDigest, {SqlParam::text(digest)}}};
}

std::optional<StoredReplay> storedReplayFrom(const std::vector<SqlResult>& results) {
    const auto& rows = results.at(0).rows;
    if (rows.empty()) {
        return std::nullopt;
    }
    const SqlRow& row = rows.front();
    return StoredReplay{row[0].value_or(""), row[1].value_or(""), static_cast<int>(cellInt(row[2])),
                        static_cast<std::int32_t>(cellInt(row[3]))};
}

} // namespace scores
