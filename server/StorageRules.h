// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/PassKey.h"
#include "server/Schema.h"
#include "server/Storage.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace scores {

// The rules of a submission, written once for both engines. A batch becomes a
// list of SQL statements that SQLite and PostgreSQL both accept (their few
// differences are the words of DialectWords); each engine's SqlRunner only
// runs that list in one transaction, and the same code here reads the outcome
// of every submission from the results. Nothing in the rules depends on a
// result before the whole list is sent, so PostgreSQL takes a batch in one
// round trip.
//
// The batch is cut into segments, runs in which no name comes twice; each
// statement below takes a whole segment's rows, so a batch costs a few
// statements per segment rather than per submission. A name's later
// submission is in a later segment and sees its earlier one; ranks are read
// once the segment's bests are all in.
//
// Per submission, in this order:
//   - the name is registered when it is new, unless its client registered too
//     many names in the window (counted under a lock on the client, so that
//     processes sharing the database keep one allowance);
//   - everything else happens only when the stored hash is the submission's
//     (first hash wins; names match ignoring case);
//   - the submission is stored unless its player has stored
//     submissionsPerPlayer in the window already (a flood of posts adds no
//     rows past that; the bests still count), and the bests are raised;
//   - the standing (bests, exact ranks, players per game) is read back;
//   - a new session is made unless the request's token is known and young;
//     either is bound to the player, from now (for the player's replays).
// Per batch: each client keeps at most sessionsPerClient sessions (its
// oldest go), and at most sessionPruneStep expired sessions are deleted.
//
// Ranks: rank_counts holds, per game, the number of players whose best
// shifted right by 0, 4, 8, ... 20 bits is a value (RankShifts in Schema.h),
// and the number of players; triggers that each engine's migration installs
// keep it in step with every write of a best, in the same transaction (see
// Schema.cpp). A rank sums at most 15 rows of each level and the 21 rows of
// the top one: the same small cost at rank 1 and at rank 1,000,000, and exact.

// A value bound to a $n.
struct SqlParam {
    enum class Kind { Null, Int, Text, Blob };
    Kind kind = Kind::Null;
    std::int64_t number = 0;
    std::string bytes;

    SqlParam() = default;
    SqlParam(std::int64_t value) : kind(Kind::Int), number(value) {}
    static SqlParam text(std::string_view value) { return {Kind::Text, std::string(value)}; }
    static SqlParam blob(std::string_view value) { return {Kind::Blob, std::string(value)}; }

private:
    SqlParam(Kind k, std::string value) : kind(k), bytes(std::move(value)) {}
};

enum class Sql {
    LockClient,
    Register,
    Submit,
    Bests,
    Standing,
    NewSession,
    BindSession,
    TrimClientSessions,
    ExpireSessions,
    Board1,
    Board2,
    VerifiedBoard1,
    VerifiedBoard2,
    ReplayCheck,
    ReplayStore,
    ReplayByDigest,
    Count // not a statement
};

struct SqlCall {
    Sql sql;
    std::vector<SqlParam> params;
    // A statement over a segment's rows: how many (a power of two, at most
    // MaxRows; the last rows are NULLs when the segment has fewer).
    int rows = 1;
};

// A statement as each engine prepares it: once, or for a statement over rows
// once per row count, so that a prepared plan serves every batch.
inline constexpr int MaxRows = 64;
struct SqlVariant {
    std::string name;
    std::string sqlite; // empty: SQLite has no need of it, and the runner skips it
    std::string postgres;
};
const std::vector<SqlVariant>& sqlVariants();
// The index in sqlVariants() of what call runs.
std::size_t variantOf(const SqlCall& call);

// One row: each column as bytes (integers in decimal), nullopt for NULL.
using SqlRow = std::vector<std::optional<std::string>>;

struct SqlResult {
    std::vector<SqlRow> rows;
};

// Runs statements for the rules; the one part that differs per engine.
class SqlRunner {
public:
    virtual ~SqlRunner() = default;
    // Runs calls in order in one transaction and commits it; one result each.
    // Throws DbError (nothing committed): DbBusy when a lock was not had at
    // once, DbRetry on a deadlock or serialisation failure, DbUnavailable when
    // the database did not answer in time.
    virtual std::vector<SqlResult> transaction(const std::vector<SqlCall>& calls) = 0;
};

// Name keys this process has seen registered: a submission for one of them
// needs neither the client's lock nor the registration statement. Names are
// never deleted by the server; one deleted by hand meanwhile costs its next
// submission a refusal as a new name (and is forgotten, so the one after
// registers it again). Emptied when full. Used by one thread at a time.
class KnownNames {
public:
    static constexpr std::size_t Most = 200'000;
    bool contains(const std::string& key) const { return keys_.contains(key); }
    void add(const std::string& key);
    void forget(const std::string& key) { keys_.erase(key); }

private:
    std::unordered_set<std::string> keys_;
};

// What the rules need that is not in the database.
struct RulesContext {
    const PassKey& passKey;
    const StorageLimits& limits;
    KnownNames& known;
    // Counts the batches, for what is done every few batches only.
    std::uint64_t& batches;
};

// The statements of one batch, and how to read their results.
class BatchPlan {
public:
    BatchPlan(const RulesContext& context, std::span<const SubmissionRequest> batch,
              std::int64_t unixMs);
    const std::vector<SqlCall>& calls() const { return calls_; }
    // Reads the outcomes, and remembers the names found registered (so not
    // const: the known names change).
    std::vector<RecordOutcome> outcomes(const std::vector<SqlResult>& results);

private:
    struct Planned;
    struct Marks {
        std::size_t standing; // the call that reads the standing, and the row's number in it
        std::int64_t row;
        std::size_t session;
        std::string token;
        std::string key;
    };
    void addSegment(const RulesContext& context, std::span<const Planned> segment,
                    std::int64_t unixMs);
    KnownNames& known_;
    std::vector<SqlCall> calls_;
    std::vector<Marks> marks_;
};

// The whole of a record(): plan, run, read.
std::vector<RecordOutcome> recordBatch(SqlRunner& runner, const RulesContext& context,
                                       std::span<const SubmissionRequest> batch,
                                       std::int64_t unixMs);

// Both games' boards in one transaction: best first, the earlier first on a
// tie; a rank is one more than the number of higher bests, all of them
// counted also when only the verified ones are listed. A best is verified
// while a replay of it is stored (replays, which keeps one per player and
// game: a trigger deletes it when that best changes).
std::vector<SqlCall> boardCalls(const BoardQuery& query);
Leaderboard boardFrom(const std::vector<SqlResult>& results);

// Replays for one transaction, each one checked and stored by two statements
// of its own (a check that reads why, and the upsert under the same check),
// so that nothing waits for an earlier result: a session is its player's for
// replayBinding after a submission of that player's was accepted with it
// (sessions.player, bound_at), and a replay counts for its player's current
// best alone. One outcome per upload, in order.
std::vector<SqlCall> replayCalls(std::span<const ReplayUpload> uploads, const StorageLimits& limits,
                                 std::int64_t unixMs);
std::vector<ReplayOutcome> replayOutcomes(const std::vector<SqlResult>& results);

// The stored replay with a digest, with its player's name as registered.
std::vector<SqlCall> replayByDigestCalls(const std::string& digest);
std::optional<StoredReplay> storedReplayFrom(const std::vector<SqlResult>& results);

// The decimal integer in a cell (0 for NULL).
std::int64_t cellInt(const std::optional<std::string>& cell);

} // namespace scores
