// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/ReplayUpload.h"
#include "server/DbError.h"
#include "server/Schema.h"
#include "server/Submission.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scores {

inline constexpr int GameCount = 2;

// A checked submission, the session cookie that came with it (may be empty)
// and the client it came from, as clientKey() gives it (empty: not limited).
struct SubmissionRequest {
    Submission submission;
    std::string sessionToken;
    std::string client;
};

// A player's standing in one game after a submission; best 0 means no score yet.
struct Standing {
    std::int32_t best = 0;
    std::int64_t rank = 0;
    std::int64_t players = 0;
};

struct RecordOutcome {
    // False when nothing of this submission was stored: the user name was first
    // registered with another password hash, or registrationRefused.
    bool accepted = false;
    // The name is new and its client has registered too many names lately.
    bool registrationRefused = false;
    // The session cookie came back and is known.
    bool returning = false;
    // A session token to hand out, when the request carried none that is known.
    std::string newSession;
    std::array<Standing, GameCount> standings;
};

// One row of a leaderboard. Names are Latin-1 bytes; at is Unix time in ms.
struct LeaderboardEntry {
    std::int64_t rank = 0;
    std::string user;
    std::string realName;
    std::int32_t score = 0;
    std::int64_t at = 0;
    // A replay of this very best was re-run and found to make it.
    bool verified = false;
    // The stored replay's digest (ReplayUpload::digest) when verified.
    std::string replayDigest;
};

using Leaderboard = std::array<std::vector<LeaderboardEntry>, GameCount>;

// Which board to read: the first `limit` entries of each game, of every best
// or of the verified bests alone. A rank counts every best either way.
struct BoardQuery {
    int limit = 100;
    bool verifiedOnly = false;
    bool operator==(const BoardQuery&) const = default;
};

// A replay that re-ran to its score, to be stored for its session's player.
struct ReplayUpload {
    // The session cookie it came with (may be empty).
    std::string sessionToken;
    // The replay's player as its header says, folded as names are matched
    // (common::latin1::foldCase).
    std::string nameKey;
    int game = 1; // 1 or 2
    std::int32_t score = 0;
    // The file as sent, and the lower-case hex SHA-256 of it: the name it is
    // served under, so that a stored file's address never changes meaning.
    std::string file;
    std::string digest;
};

// What became of a ReplayUpload; only Stored stores anything.
enum class ReplayOutcome {
    Stored,         // stored, and the best it makes is marked verified
    NoSession,      // no session, an unknown one, or one not bound lately
    OtherPlayer,    // the session's player is not the replay's player
    NotCurrentBest, // the score is not the player's current best in that game
};

// A stored replay, for its download.
struct StoredReplay {
    std::string file;
    std::string user; // the player's name as registered, Latin-1
    int game = 1;
    std::int32_t score = 0;
};

// What keeps a hostile client from growing the database without bound.
struct StorageLimits {
    // A session older than this is unknown, and deleted.
    std::chrono::milliseconds sessionLifetime = std::chrono::hours(24 * 30);
    // Sessions one client (clientKey) keeps; its oldest go first, so that a
    // client posting without cookies pushes out only its own.
    std::int64_t sessionsPerClient = 200;
    // Expired sessions deleted per batch at most: pruning goes in small steps.
    std::int64_t sessionPruneStep = 100;
    // The caps per client and the expired sessions are seen to every this
    // many batches (per process), and the cap of a client in any batch where
    // it came without a session token: a client posting made-up tokens holds
    // at most sessionsPerClient plus this many batches' sessions.
    std::int64_t sessionUpkeepEvery = 16;
    // New user names one client may register per window.
    std::int64_t registrationsPerClient = 20;
    std::chrono::milliseconds registrationWindow = std::chrono::hours(1);
    // Submissions one player's rows may hold per window; past it a submission
    // still counts for the bests but adds no row.
    std::int64_t submissionsPerPlayer = 100;
    std::chrono::milliseconds submissionWindow = std::chrono::hours(1);
    // A submission identical to one the player stored this recently (same
    // scores and real name) is answered as stored and not stored again: it is
    // the same one sent again after an unsure reply.
    std::chrono::milliseconds repeatWindow = std::chrono::minutes(10);
    // A stored submission binds its session to its player for this long: the
    // session may send that player's replays meanwhile.
    std::chrono::milliseconds replayBinding =
        std::chrono::minutes(scoresend::SessionBindingMinutes);
};

// The score store the page talks to; which database is behind it is its own
// business.
//
// The asynchronous calls never wait on the caller's thread for a database
// that can be slow or far (PostgreSQL runs them on a thread of its own);
// they call done exactly once, on any thread (maybe before they return), with
// the result or the exception. By `deadline` a batch has either committed
// or failed with DbUnavailable, and then it is never committed later.
class Storage {
public:
    using Clock = std::chrono::steady_clock;
    // A batch of submissions, kept alive for as long as the storage needs it.
    using Batch = std::shared_ptr<const std::vector<SubmissionRequest>>;
    using RecordDone = std::function<void(std::vector<RecordOutcome>, std::exception_ptr)>;
    using BoardDone = std::function<void(Leaderboard, std::exception_ptr)>;
    using Uploads = std::shared_ptr<const std::vector<ReplayUpload>>;
    using ReplaysDone = std::function<void(std::vector<ReplayOutcome>, std::exception_ptr)>;
    using ReplayDone = std::function<void(std::optional<StoredReplay>, std::exception_ptr)>;

    virtual ~Storage() = default;

    // Stores checked submissions made at unixMs in one transaction, in order,
    // and returns one outcome each (StorageRules.h has the rules). Throws
    // DbError (then nothing of the batch is stored): DbBusy when a lock could
    // not be had at once, DbUnavailable when the database did not answer.
    virtual void recordAsync(Batch batch, std::int64_t unixMs, Clock::time_point deadline,
                             RecordDone done) = 0;
    // The first players of each game: best score down, earlier date first on a tie.
    virtual void leaderboardAsync(BoardQuery query, Clock::time_point deadline, BoardDone done) = 0;
    // Stores verified replays made at unixMs in one transaction, in order,
    // one outcome each: a replay is stored when its session was bound to its
    // player within replayBinding and its score is that player's current best
    // in its game; it replaces the player's stored replay of that game. A
    // best that changes loses its stored replay and its mark. Throws as
    // recordAsync.
    virtual void storeReplaysAsync(Uploads uploads, std::int64_t unixMs, Clock::time_point deadline,
                                   ReplaysDone done) = 0;
    // The stored replay with this digest, if any is stored now.
    virtual void replayAsync(std::string digest, Clock::time_point deadline, ReplayDone done) = 0;

    // Fails what is queued with DbUnavailable and ends any thread, within about
    // a second whatever the database does; later calls fail at once. Idempotent.
    virtual void stop() {}

    // True when the calls run on a thread of the storage's own, so that the
    // caller's thread is free while a batch is with it.
    virtual bool ownThread() const { return false; }
};

// The engine a database name is for, told from its form alone, before
// anything is opened or created: a postgresql:// (or postgres://) URI, or a
// libpq key=value string (an `=` before any `/`), is PostgreSQL; any other
// plausible file path is a SQLite file. Nothing for the rest: a URI of
// another scheme, an empty name, control characters.
std::optional<Engine> engineFor(std::string_view db);

// Opens the database that engineFor() names. Throws DbError, also for a name
// that is neither.
std::unique_ptr<Storage> openStorage(const std::string& where, StorageLimits limits = {});

// A database name as the log may show it: every password taken out, in each
// form libpq reads (URI user info, URI query parameters, key=value strings,
// and a connection string given as a dbname inside either). A file path
// comes back as it is.
std::string withoutSecrets(std::string_view db);

} // namespace scores
