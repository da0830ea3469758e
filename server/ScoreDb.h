#pragma once

#include "server/Checkpointer.h"
#include "server/PassKey.h"
#include "server/RankIndex.h"
#include "server/Statement.h"
#include "server/Storage.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace scores {

// The score database in one SQLite file in WAL mode with synchronous=NORMAL,
// which keeps every committed transaction through a crash of the process
// (SIGKILL included); only a power cut or an OS crash can lose the last ones.
// Ranks and the top of each game are kept in memory beside it, and a
// Checkpointer copies the log into the file in the background. The file and
// its key file (FILE.key) are made readable by the owner only.
class ScoreDb : public Storage {
public:
    // Opens or creates the file, brings its tables up to date and checks that
    // it can be written. Throws DbError.
    explicit ScoreDb(const std::filesystem::path& file, StorageLimits limits = {});
    ~ScoreDb() override;
    ScoreDb(const ScoreDb&) = delete;
    ScoreDb& operator=(const ScoreDb&) = delete;

    // Throws DbBusy at once, instead of waiting, while another connection
    // holds the write lock; the caller tries again later. Throws DbError when
    // the file was deleted or replaced since it was opened.
    std::vector<RecordOutcome> record(const std::vector<const SubmissionRequest*>& batch,
                                      std::int64_t unixMs) override;
    Leaderboard leaderboard(int limit) override;

private:
    struct Player {
        std::int64_t id = 0;
        std::string hash; // as stored: sealed
        std::array<std::int32_t, GameCount> bests{};
    };
    struct RankChange {
        int game;
        std::int64_t player;
        std::int32_t best;
    };

    void execScript(std::string_view sql);
    void migrate();
    void sealPasswords();
    void checkNotMoved();
    void reloadRanksIfChangedElsewhere();
    bool findPlayer(const std::string& nameKey, Player& player);
    void cachePlayer(const std::string& nameKey, const Player& player);
    bool mayRegister(const std::string& client, std::int64_t unixMs);
    bool knownSession(std::string_view token, std::int64_t unixMs);
    void rememberSession(const std::string& token, std::int64_t created);
    void pruneSessions(std::int64_t unixMs);
    RecordOutcome recordOne(const SubmissionRequest& request, std::int64_t unixMs,
                            std::vector<RankChange>& changes);

    struct Closer {
        void operator()(sqlite3* db) const;
    };
    std::filesystem::path file_;
    StorageLimits limits_;
    std::unique_ptr<sqlite3, Closer> db_;
    std::unique_ptr<PassKey> passKey_;
    std::int64_t dataVersion_ = -1;
    std::int64_t sessionsSincePrune_ = 0;
    std::array<RankIndex, GameCount> ranks_;
    std::unordered_map<std::string, std::int64_t> sessionCache_; // token -> created
    std::unordered_map<std::string, Player> playerCache_;
    std::unordered_map<std::string, Player> batchPlayers_; // written, not yet committed
    std::unique_ptr<Checkpointer> checkpointer_;

    std::unique_ptr<Statement> begin_, commit_, rollback_, dataVersionQuery_;
    std::unique_ptr<Statement> findPlayer_, insertPlayer_, insertSubmission_, allBests_;
    std::unique_ptr<Statement> updateBests_, registrationsFrom_;
    std::array<std::unique_ptr<Statement>, GameCount> boardNames_;
    std::unique_ptr<Statement> findSession_, insertSession_, expireSessions_, countSessions_,
        dropOldestSessions_;
};

} // namespace scores
