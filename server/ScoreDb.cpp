#include "server/ScoreDb.h"

#include "server/Latin1.h"

#include <algorithm>
#include <sqlite3.h>

namespace scores {

namespace {

// Names are Latin-1 bytes, so they are BLOBs: SQLite would take TEXT for UTF-8.
// A player's bests live in the player's row, so that a submission touches few
// pages: the new submission row and that one player row. The ordering by score
// is kept in memory (RankIndex), not in an index on disk.
constexpr std::string_view Schema = R"sql(
PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;
PRAGMA busy_timeout = 5000;
PRAGMA mmap_size = 268435456;
PRAGMA journal_size_limit = 67108864;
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

constexpr std::size_t SessionTokenBytes = 16;
// Players looked up or changed lately, so that a submission needs no query to
// find its player; emptied when full.
constexpr std::size_t PlayerCacheSize = 200'000;
// Sessions looked up or handed out lately, so that a returning player costs no
// query; emptied when full, which costs at most one query per session again.
constexpr std::size_t SessionCacheSize = 100'000;
constexpr std::string_view HexDigits = "0123456789abcdef";

bool isSessionToken(std::string_view token) {
    return token.size() == SessionTokenBytes * 2 &&
           token.find_first_not_of(HexDigits) == std::string_view::npos;
}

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

ScoreDb::ScoreDb(const std::filesystem::path& file) {
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(file.c_str(), &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    db_.reset(raw);
    checkSqlite(db_.get(), rc, "Cannot open " + file.string());
    sqlite3_extended_result_codes(db_.get(), 1);
    execScript(Schema);

    auto prepare = [this](const std::string& sql) {
        return std::make_unique<Statement>(db_.get(), sql);
    };
    begin_ = prepare("BEGIN IMMEDIATE");
    commit_ = prepare("COMMIT");
    rollback_ = prepare("ROLLBACK");
    dataVersionQuery_ = prepare("PRAGMA data_version");
    findPlayer_ = prepare("SELECT id, pass_hash, best1, best2 FROM players WHERE name_key = ?1");
    insertPlayer_ = prepare(
        "INSERT INTO players (name, name_key, pass_hash, registered) VALUES (?1, ?2, ?3, ?4)");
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
    findSession_ = prepare("SELECT 1 FROM sessions WHERE token = ?1");
    insertSession_ = prepare("INSERT INTO sessions (token, created) VALUES (?1, ?2)");

    reloadRanksIfChangedElsewhere();
    checkpointer_ = std::make_unique<Checkpointer>(file, db_.get());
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

bool ScoreDb::knownSession(std::string_view token) {
    if (!isSessionToken(token)) {
        return false;
    }
    if (sessionCache_.contains(std::string(token))) {
        return true;
    }
    StatementUse use(*findSession_);
    use->bindText(1, token);
    if (!use->step()) {
        return false;
    }
    rememberSession(std::string(token));
    return true;
}

void ScoreDb::rememberSession(std::string token) {
    if (sessionCache_.size() >= SessionCacheSize) {
        sessionCache_.clear();
    }
    sessionCache_.insert(std::move(token));
}

std::string ScoreDb::makeSessionToken() {
    unsigned char random[SessionTokenBytes];
    sqlite3_randomness(sizeof random, random);
    std::string token;
    for (const unsigned char byte : random) {
        token += HexDigits[byte >> 4];
        token += HexDigits[byte & 0x0F];
    }
    return token;
}

RecordOutcome ScoreDb::recordOne(const SubmissionRequest& request, std::int64_t unixMs,
                                 std::vector<RankChange>& changes) {
    const Submission& submission = request.submission;
    RecordOutcome outcome;
    const std::string nameKey = latin1::foldCase(submission.user);
    Player player;
    if (findPlayer(nameKey, player)) {
        if (player.hash != submission.passHash) {
            return outcome; // nothing of it is written
        }
    } else {
        StatementUse use(*insertPlayer_);
        use->bindBlob(1, submission.user).bindBlob(2, nameKey);
        use->bindText(3, submission.passHash).bind(4, unixMs);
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
    player.hash = submission.passHash;
    batchPlayers_[nameKey] = player;

    outcome.returning = knownSession(request.sessionToken);
    if (!outcome.returning) {
        outcome.newSession = makeSessionToken();
        StatementUse use(*insertSession_);
        use->bindText(1, outcome.newSession).bind(2, unixMs);
        use->step();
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
        Transaction transaction(*begin_, *commit_, *rollback_);
        reloadRanksIfChangedElsewhere();
        for (const SubmissionRequest* request : batch) {
            outcomes.push_back(recordOne(*request, unixMs, changes));
        }
        transaction.commit();
    }
    // Only what is committed reaches the memory.
    for (const auto& [nameKey, player] : batchPlayers_) {
        cachePlayer(nameKey, player);
    }
    batchPlayers_.clear();
    for (const auto& outcome : outcomes) {
        if (!outcome.newSession.empty()) {
            rememberSession(outcome.newSession);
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
