#include "server/ScoreDb.h"

#include "server/Latin1.h"
#include "server/Schema.h"

#include <algorithm>
#include <fcntl.h>
#include <optional>
#include <sqlite3.h>
#include <unistd.h>

namespace scores {

namespace {

constexpr std::string_view Pragmas = R"sql(
PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;
PRAGMA busy_timeout = 5000;
PRAGMA mmap_size = 268435456;
PRAGMA journal_size_limit = 67108864;
)sql";

// Reads on a WAL database wait only while a checkpoint restarts the log or a
// crashed writer's log is recovered: rare and short.
constexpr int ReadBusyTimeoutMs = 100;
// Players looked up or changed lately, so that a submission needs no query to
// find its player; emptied when full.
constexpr std::size_t PlayerCacheSize = 200'000;
// Sessions looked up or handed out lately, so that a returning player costs no
// query; emptied when full, which costs at most one query per session again.
constexpr std::size_t SessionCacheSize = 100'000;

// Rolls back unless committed, so a throw anywhere inside leaves nothing stored.
class Transaction {
public:
    Transaction(Statement& begin, Statement& commit, Statement& rollback)
        : commit_(commit), rollback_(rollback) {
        StatementUse use(begin);
        use->step();
    }
    ~Transaction() {
        if (open_) {
            StatementUse use(rollback_);
            try {
                use->step();
            } catch (const DbError&) {
                // SQLite has already rolled back on the error that brought us here.
            }
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit() {
        StatementUse use(commit_);
        use->step();
        open_ = false;
    }

private:
    Statement& commit_;
    Statement& rollback_;
    bool open_ = true;
};

} // namespace

void ScoreDb::Closer::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);
}

ScoreDb::ScoreDb(const std::filesystem::path& file, StorageLimits limits)
    : file_(file), limits_(limits), sessionsSincePrune_(limits.sessionPruneEvery) {
    // SQLite would make a new file readable by all; its log and shared-memory
    // files take the mode of the database file.
    if (const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600); fd >= 0) {
        ::close(fd);
    }
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(file.c_str(), &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    db_.reset(raw);
    checkSqlite(db_.get(), rc, "Cannot open " + file.string());
    // SQLite falls back to reading when the file cannot be written.
    if (sqlite3_db_readonly(db_.get(), "main") != 0) {
        throw DbError("Cannot open " + file.string() + " for writing");
    }
    sqlite3_extended_result_codes(db_.get(), 1);
    execScript(Pragmas);
    passKey_ = std::make_unique<PassKey>(PassKey::fromFile(file.string() + ".key"));

    auto prepare = [this](const std::string& sql) {
        return std::make_unique<Statement>(db_.get(), sql);
    };
    begin_ = prepare("BEGIN IMMEDIATE");
    commit_ = prepare("COMMIT");
    rollback_ = prepare("ROLLBACK");
    migrate();

    dataVersionQuery_ = prepare("PRAGMA data_version");
    findPlayer_ = prepare("SELECT id, pass_hash, best1, best2 FROM players WHERE name_key = ?1");
    insertPlayer_ = prepare("INSERT INTO players (name, name_key, pass_hash, registered, "
                            "registered_from) VALUES (?1, ?2, ?3, ?4, ?5)");
    registrationsFrom_ =
        prepare("SELECT COUNT(*) FROM players WHERE registered_from = ?1 AND registered > ?2");
    insertSubmission_ = prepare("INSERT INTO submissions (player, user, real_name, score1, "
                                "score2, at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    allBests_ = prepare("SELECT id, best1, best1_at, best2, best2_at FROM players");
    // Every expression reads the row as it was, so each best moves only when beaten.
    updateBests_ = prepare(
        "UPDATE players SET "
        "best1_real_name = CASE WHEN ?2 > best1 THEN ?4 ELSE best1_real_name END, "
        "best1_at = CASE WHEN ?2 > best1 THEN ?5 ELSE best1_at END, best1 = max(best1, ?2), "
        "best2_real_name = CASE WHEN ?3 > best2 THEN ?4 ELSE best2_real_name END, "
        "best2_at = CASE WHEN ?3 > best2 THEN ?5 ELSE best2_at END, best2 = max(best2, ?3) "
        "WHERE id = ?1");
    for (int g = 0; g < GameCount; ++g) {
        boardNames_[g] = prepare("SELECT name, best" + std::to_string(g + 1) +
                                 "_real_name FROM players WHERE id = ?1");
    }
    findSession_ = prepare("SELECT created FROM sessions WHERE token = ?1");
    insertSession_ = prepare("INSERT INTO sessions (token, created) VALUES (?1, ?2)");
    expireSessions_ = prepare("DELETE FROM sessions WHERE created <= ?1");
    countSessions_ = prepare("SELECT COUNT(*) FROM sessions");
    dropOldestSessions_ = prepare("DELETE FROM sessions WHERE token IN "
                                  "(SELECT token FROM sessions ORDER BY created, token LIMIT ?1)");

    reloadRanksIfChangedElsewhere();
    checkpointer_ = std::make_unique<Checkpointer>(file, db_.get());
    sqlite3_busy_timeout(db_.get(), ReadBusyTimeoutMs);
}

ScoreDb::~ScoreDb() = default;

void ScoreDb::execScript(std::string_view sql) {
    const char* next = sql.data();
    const char* const end = sql.data() + sql.size();
    while (next < end) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        checkSqlite(db_.get(),
                    sqlite3_prepare_v2(db_.get(), next, static_cast<int>(end - next), &stmt, &tail),
                    "prepare schema");
        if (stmt == nullptr) {
            break; // only blanks were left
        }
        int rc = SQLITE_ROW;
        while (rc == SQLITE_ROW) {
            rc = sqlite3_step(stmt);
        }
        sqlite3_finalize(stmt);
        checkSqlite(db_.get(), rc, "set up schema");
        next = tail;
    }
}

// Brings the tables to the latest version in one transaction, so that a
// failure half-way leaves the file as it was.
void ScoreDb::migrate() {
    Transaction transaction(*begin_, *commit_, *rollback_);
    execScript(VersionTableSql);
    std::int64_t version = 0;
    {
        Statement read(db_.get(), ReadVersionSql);
        read.step();
        version = read.int64(0);
    }
    const std::int64_t found = version;
    for (const Migration& step : migrations()) {
        if (step.version <= version) {
            continue;
        }
        execScript(step.sql(Engine::Sqlite));
        if (step.sealsPasswords) {
            sealPasswords();
        }
        version = step.version;
    }
    if (version != found) {
        execScript("DELETE FROM schema_version");
        Statement write(db_.get(), "INSERT INTO schema_version (version) VALUES (?1)");
        write.bind(1, version).step();
    }
    transaction.commit();
}

void ScoreDb::sealPasswords() {
    std::vector<std::pair<std::int64_t, std::string>> unsealed;
    {
        Statement rows(db_.get(), "SELECT id, pass_hash FROM players");
        while (rows.step()) {
            if (PassKey::isUnsealed(rows.bytes(1))) {
                unsealed.emplace_back(rows.int64(0), rows.bytes(1));
            }
        }
    }
    Statement update(db_.get(), "UPDATE players SET pass_hash = ?2 WHERE id = ?1");
    for (const auto& [id, wireHash] : unsealed) {
        StatementUse use(update);
        use->bind(1, id).bindText(2, passKey_->seal(wireHash));
        use->step();
    }
}

// A server whose file was deleted or replaced would go on writing to a file
// no one will ever open again: every later acknowledgement would be a lie.
void ScoreDb::checkNotMoved() {
    int moved = 0;
    checkSqlite(db_.get(), sqlite3_file_control(db_.get(), "main", SQLITE_FCNTL_HAS_MOVED, &moved),
                "check the database file");
    if (moved != 0) {
        throw DbError(file_.string() +
                      " was deleted or replaced while the server ran; restart the server");
    }
}

// The ranks live in memory; another connection writing the same file (a
// maintenance session, a second server) makes them stale, and data_version says so.
void ScoreDb::reloadRanksIfChangedElsewhere() {
    std::int64_t version = 0;
    {
        StatementUse use(*dataVersionQuery_);
        use->step();
        version = use->int64(0);
    }
    if (version == dataVersion_) {
        return;
    }
    for (auto& index : ranks_) {
        index.clear();
    }
    playerCache_.clear();
    sessionCache_.clear();
    StatementUse use(*allBests_);
    while (use->step()) {
        for (int g = 0; g < GameCount; ++g) {
            ranks_[g].set(use->int64(0), static_cast<std::int32_t>(use->int64(1 + 2 * g)),
                          use->int64(2 + 2 * g));
        }
    }
    dataVersion_ = version;
}

// The batch's own changes first, then what is committed: from memory when it
// can, from the table otherwise.
bool ScoreDb::findPlayer(const std::string& nameKey, Player& player) {
    for (const auto* source : {&batchPlayers_, &playerCache_}) {
        if (const auto it = source->find(nameKey); it != source->end()) {
            player = it->second;
            return true;
        }
    }
    StatementUse use(*findPlayer_);
    use->bindBlob(1, nameKey);
    if (!use->step()) {
        return false;
    }
    player.id = use->int64(0);
    player.hash = use->bytes(1);
    for (int g = 0; g < GameCount; ++g) {
        player.bests[g] = static_cast<std::int32_t>(use->int64(2 + g));
    }
    cachePlayer(nameKey, player);
    return true;
}

void ScoreDb::cachePlayer(const std::string& nameKey, const Player& player) {
    if (playerCache_.size() >= PlayerCacheSize) {
        playerCache_.clear();
    }
    playerCache_[nameKey] = player;
}

bool ScoreDb::mayRegister(const std::string& client, std::int64_t unixMs) {
    if (client.empty()) {
        return true;
    }
    StatementUse use(*registrationsFrom_);
    use->bindBlob(1, client).bind(2, unixMs - limits_.registrationWindow.count());
    use->step();
    return use->int64(0) < limits_.registrationsPerClient;
}

bool ScoreDb::knownSession(std::string_view token, std::int64_t unixMs) {
    if (!isSessionToken(token)) {
        return false;
    }
    const std::int64_t expired = unixMs - limits_.sessionLifetime.count();
    if (const auto it = sessionCache_.find(std::string(token)); it != sessionCache_.end()) {
        return it->second > expired;
    }
    StatementUse use(*findSession_);
    use->bindText(1, token);
    if (!use->step()) {
        return false;
    }
    const std::int64_t created = use->int64(0);
    rememberSession(std::string(token), created);
    return created > expired;
}

void ScoreDb::rememberSession(const std::string& token, std::int64_t created) {
    if (sessionCache_.size() >= SessionCacheSize) {
        sessionCache_.clear();
    }
    sessionCache_[token] = created;
}

// Expired sessions go, then the oldest beyond the cap: a flood of cookie-less
// submissions costs old sessions their greeting, never unbounded disk.
void ScoreDb::pruneSessions(std::int64_t unixMs) {
    {
        StatementUse use(*expireSessions_);
        use->bind(1, unixMs - limits_.sessionLifetime.count());
        use->step();
    }
    std::int64_t count = 0;
    {
        StatementUse use(*countSessions_);
        use->step();
        count = use->int64(0);
    }
    if (count > limits_.maxSessions) {
        StatementUse use(*dropOldestSessions_);
        use->bind(1, count - limits_.maxSessions);
        use->step();
    }
    sessionCache_.clear();
    sessionsSincePrune_ = 0;
}

RecordOutcome ScoreDb::recordOne(const SubmissionRequest& request, std::int64_t unixMs,
                                 std::vector<RankChange>& changes) {
    const Submission& submission = request.submission;
    RecordOutcome outcome;
    const std::string nameKey = latin1::foldCase(submission.user);
    Player player;
    if (findPlayer(nameKey, player)) {
        if (!passKey_->matches(player.hash, submission.passHash)) {
            return outcome; // nothing of it is written
        }
    } else {
        if (!mayRegister(request.client, unixMs)) {
            outcome.registrationRefused = true;
            return outcome;
        }
        player.hash = passKey_->seal(submission.passHash);
        StatementUse use(*insertPlayer_);
        use->bindBlob(1, submission.user).bindBlob(2, nameKey);
        use->bindText(3, player.hash).bind(4, unixMs);
        if (!request.client.empty()) {
            use->bindBlob(5, request.client);
        }
        use->step();
        player.id = sqlite3_last_insert_rowid(db_.get());
    }
    {
        StatementUse use(*insertSubmission_);
        use->bind(1, player.id).bindBlob(2, submission.user).bindBlob(3, submission.realName);
        use->bind(4, submission.score1).bind(5, submission.score2).bind(6, unixMs);
        use->step();
    }

    const std::array<std::int32_t, GameCount> scores = {submission.score1, submission.score2};
    bool better = false;
    for (int g = 0; g < GameCount; ++g) {
        // A tie keeps the earlier date: whoever got there first stays ahead.
        better = better || scores[g] > player.bests[g];
        outcome.standings[g].best = std::max(scores[g], player.bests[g]);
        if (scores[g] > player.bests[g]) {
            changes.push_back({g, player.id, scores[g]});
        }
    }
    if (better) {
        StatementUse use(*updateBests_);
        use->bind(1, player.id).bind(2, submission.score1).bind(3, submission.score2);
        use->bindBlob(4, submission.realName).bind(5, unixMs);
        use->step();
    }
    for (int g = 0; g < GameCount; ++g) {
        player.bests[g] = outcome.standings[g].best;
    }
    batchPlayers_[nameKey] = player;

    outcome.returning = knownSession(request.sessionToken, unixMs);
    if (!outcome.returning) {
        outcome.newSession = makeSessionToken();
        StatementUse use(*insertSession_);
        use->bindText(1, outcome.newSession).bind(2, unixMs);
        use->step();
        ++sessionsSincePrune_;
    }
    outcome.accepted = true;
    return outcome;
}

std::vector<RecordOutcome> ScoreDb::record(const std::vector<const SubmissionRequest*>& batch,
                                           std::int64_t unixMs) {
    std::vector<RecordOutcome> outcomes;
    std::vector<RankChange> changes;
    batchPlayers_.clear();
    {
        // Waiting here would stall the event loop: the caller retries instead.
        sqlite3_busy_timeout(db_.get(), 0);
        std::optional<Transaction> transaction;
        try {
            transaction.emplace(*begin_, *commit_, *rollback_);
        } catch (...) {
            sqlite3_busy_timeout(db_.get(), ReadBusyTimeoutMs);
            throw;
        }
        sqlite3_busy_timeout(db_.get(), ReadBusyTimeoutMs);
        reloadRanksIfChangedElsewhere();
        for (const SubmissionRequest* request : batch) {
            outcomes.push_back(recordOne(*request, unixMs, changes));
        }
        if (sessionsSincePrune_ >= limits_.sessionPruneEvery) {
            pruneSessions(unixMs);
        }
        checkNotMoved();
        transaction->commit();
    }
    // Only what is committed reaches the memory.
    for (const auto& [nameKey, player] : batchPlayers_) {
        cachePlayer(nameKey, player);
    }
    batchPlayers_.clear();
    for (const auto& outcome : outcomes) {
        if (!outcome.newSession.empty()) {
            rememberSession(outcome.newSession, unixMs);
        }
    }
    for (const auto& change : changes) {
        ranks_[change.game].set(change.player, change.best, unixMs);
    }
    for (auto& outcome : outcomes) {
        for (int g = 0; g < GameCount && outcome.accepted; ++g) {
            auto& standing = outcome.standings[g];
            standing.rank = standing.best > 0 ? ranks_[g].rankOf(standing.best) : 0;
            standing.players = ranks_[g].players();
        }
    }
    return outcomes;
}

Leaderboard ScoreDb::leaderboard(int limit) {
    Leaderboard board;
    reloadRanksIfChangedElsewhere();
    for (int g = 0; g < GameCount; ++g) {
        for (const auto& top : ranks_[g].top(static_cast<std::size_t>(limit))) {
            StatementUse use(*boardNames_[g]);
            use->bind(1, top.player);
            if (!use->step()) {
                continue;
            }
            LeaderboardEntry entry;
            entry.rank = ranks_[g].rankOf(top.best);
            entry.user = use->bytes(0);
            entry.realName = use->bytes(1);
            entry.score = top.best;
            entry.at = top.at;
            board[g].push_back(std::move(entry));
        }
    }
    return board;
}

} // namespace scores
