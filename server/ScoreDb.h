#pragma once

#include "server/Checkpointer.h"
#include "server/RankIndex.h"
#include "server/Statement.h"
#include "server/Submission.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct sqlite3;

namespace scores {

inline constexpr int GameCount = 2;

// A checked submission and the session cookie that came with it (may be empty).
struct SubmissionRequest {
    Submission submission;
    std::string sessionToken;
};

// A player's standing in one game after a submission; best 0 means no score yet.
struct Standing {
    std::int32_t best = 0;
    std::int64_t rank = 0;
    std::int64_t players = 0;
};

struct RecordOutcome {
    // False when the user name was first registered with another password hash;
    // then nothing of this submission was stored.
    bool accepted = false;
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

// The score database: one SQLite file in WAL mode with synchronous=NORMAL, which
// keeps every committed transaction through a crash of the process (SIGKILL
// included); only a power cut or an OS crash can lose the last ones. Ranks and
// the top of each game are kept in memory beside it, and a Checkpointer copies
// the log into the file in the background. Not thread-safe: one thread (the
// server's event loop) owns it.
class ScoreDb {
public:
    // Opens or creates the file and its tables. Throws DbError.
    explicit ScoreDb(const std::filesystem::path& file);
    ~ScoreDb();
    ScoreDb(const ScoreDb&) = delete;
    ScoreDb& operator=(const ScoreDb&) = delete;

    // Stores checked submissions made at unixMs in one transaction, in order,
    // and returns one outcome each. Per submission: the player's registration
    // (first hash wins, names matched ignoring case), the submission itself, the
    // bests, and a new session unless its token is known. Throws DbError; then
    // nothing of the batch is stored.
    std::vector<RecordOutcome> record(const std::vector<const SubmissionRequest*>& batch,
                                      std::int64_t unixMs);

    // The first `limit` players of each game: best score down, earlier date first on a tie.
    Leaderboard leaderboard(int limit);

private:
    struct Player {
        std::int64_t id = 0;
        std::string hash;
        std::array<std::int32_t, GameCount> bests{};
    };
    struct RankChange {
        int game;
        std::int64_t player;
        std::int32_t best;
    };

    void execScript(std::string_view sql);
    void reloadRanksIfChangedElsewhere();
    bool findPlayer(const std::string& nameKey, Player& player);
    void cachePlayer(const std::string& nameKey, const Player& player);
    bool knownSession(std::string_view token);
    void rememberSession(std::string token);
    std::string makeSessionToken();
    RecordOutcome recordOne(const SubmissionRequest& request, std::int64_t unixMs,
                            std::vector<RankChange>& changes);

    struct Closer {
        void operator()(sqlite3* db) const;
    };
    std::unique_ptr<sqlite3, Closer> db_;
    std::int64_t dataVersion_ = -1;
    std::array<RankIndex, GameCount> ranks_;
    std::unordered_set<std::string> sessionCache_;
    std::unordered_map<std::string, Player> playerCache_;
    std::unordered_map<std::string, Player> batchPlayers_; // written, not yet committed
    std::unique_ptr<Checkpointer> checkpointer_;

    std::unique_ptr<Statement> begin_, commit_, rollback_, dataVersionQuery_;
    std::unique_ptr<Statement> findPlayer_, insertPlayer_, insertSubmission_, allBests_;
    std::unique_ptr<Statement> updateBests_;
    std::array<std::unique_ptr<Statement>, GameCount> boardNames_;
    std::unique_ptr<Statement> findSession_, insertSession_;
};

} // namespace scores
