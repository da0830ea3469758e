#pragma once

#include "server/DbError.h"
#include "server/Submission.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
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
};

using Leaderboard = std::array<std::vector<LeaderboardEntry>, GameCount>;

// What keeps a hostile client from growing the database without bound.
struct StorageLimits {
    // A session older than this is unknown, and deleted.
    std::chrono::milliseconds sessionLifetime = std::chrono::hours(24 * 30);
    // At most this many sessions are kept; the oldest go first.
    std::int64_t maxSessions = 1'000'000;
    // Expired and surplus sessions are deleted after every this many new ones
    // (per process), so the table holds at most maxSessions + this per process.
    std::int64_t sessionPruneEvery = 1000;
    // New user names one client may register per window.
    std::int64_t registrationsPerClient = 20;
    std::chrono::milliseconds registrationWindow = std::chrono::hours(1);
};

// The score store the page talks to; which database is behind it is its own
// business. Not thread-safe: one thread owns it.
class Storage {
public:
    virtual ~Storage() = default;

    // Stores checked submissions made at unixMs in one transaction, in order,
    // and returns one outcome each. Per submission: the player's registration
    // (first hash wins, names matched ignoring case), the submission itself, the
    // bests, and a new session unless its token is known. Throws DbError (then
    // nothing of the batch is stored), DbBusy when it could not start at once.
    virtual std::vector<RecordOutcome> record(const std::vector<const SubmissionRequest*>& batch,
                                              std::int64_t unixMs) = 0;

    // The first `limit` players of each game: best score down, earlier date first on a tie.
    virtual Leaderboard leaderboard(int limit) = 0;
};

// A PostgreSQL connection URI (postgresql://...) opens a PgStorage, anything
// else is the path of a SQLite file (ScoreDb). Throws DbError.
std::unique_ptr<Storage> openStorage(const std::string& where, StorageLimits limits = {});

} // namespace scores
