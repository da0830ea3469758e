#include "server/PgStorage.h"

#include "server/Latin1.h"
#include "server/Schema.h"

#include <charconv>
#include <cstring>
#include <iostream>
#include <libpq-fe.h>
#include <utility>

namespace scores {

namespace {

// Compiling a query costs far more than running any of these. A row
// another process has locked is waited for only briefly on the event
// loop: then the batch is rolled back and reported busy, and the caller tries
// again on a timer while it serves other requests. A statement that runs
// away (a stalled server) is cut off.
constexpr const char* SessionSettings = "SET lock_timeout = '50ms'; SET statement_timeout = '10s'";
constexpr std::string_view LockNotAvailable = "55P03";
// Any constant both know: the lock that lets one process at a time migrate.
constexpr const char* MigrationLock = "SELECT pg_advisory_xact_lock(738164522)";
constexpr int Attempts = 5;

struct Prepared {
    const char* name;
    const char* sql;
};

// Every statement the server runs; values are only ever bound.
const Prepared Statements[] = {
    {"begin", "BEGIN"},
    {"commit", "COMMIT"},
    {"rollback", "ROLLBACK"},
    {"find_player", "SELECT id, pass_hash, best1, best2 FROM players WHERE name_key = $1"},
    {"register", "INSERT INTO players (name, name_key, pass_hash, registered, registered_from) "
                 "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (name_key) DO NOTHING RETURNING id"},
    {"registrations_from",
     "SELECT COUNT(*) FROM players WHERE registered_from = $1 AND registered > $2"},
    {"insert_submission", "INSERT INTO submissions (player, \"user\", real_name, score1, score2, "
                          "at) VALUES ($1, $2, $3, $4, $5, $6)"},
    // Every expression reads the row as it was, so each best moves only when
    // beaten; the bests before come back too, locked, so that a player's first
    // score in a game is counted once whichever process stores it.
    {"update_bests", "WITH old AS (SELECT best1, best2 FROM players WHERE id = $1 FOR UPDATE) "
                     "UPDATE players p SET "
                     "best1_real_name = CASE WHEN $2 > p.best1 THEN $4 ELSE p.best1_real_name END, "
                     "best1_at = CASE WHEN $2 > p.best1 THEN $5 ELSE p.best1_at END, "
                     "best1 = GREATEST(p.best1, $2), "
                     "best2_real_name = CASE WHEN $3 > p.best2 THEN $4 ELSE p.best2_real_name END, "
                     "best2_at = CASE WHEN $3 > p.best2 THEN $5 ELSE p.best2_at END, "
                     "best2 = GREATEST(p.best2, $3) "
                     "FROM old WHERE p.id = $1 RETURNING p.best1, p.best2, old.best1, old.best2"},
    {"count_player", "UPDATE game_players SET players = players + 1 WHERE game = $1"},
    {"players", "SELECT players FROM game_players WHERE game = $1"},
    // Higher bests, from the partial index on the best (its condition spelt
    // out, so that the generic plan uses it): a walk as long as the rank.
    {"rank1", "SELECT COUNT(*) FROM players WHERE best1 > $1 AND best1 > 0"},
    {"rank2", "SELECT COUNT(*) FROM players WHERE best2 > $1 AND best2 > 0"},
    {"board1", "SELECT p.name, p.best1_real_name, p.best1, p.best1_at, "
               "(SELECT COUNT(*) FROM players q WHERE q.best1 > p.best1 AND q.best1 > 0) + 1 "
               "FROM players p "
               "WHERE p.best1 > 0 ORDER BY p.best1 DESC, p.best1_at, p.id LIMIT $1"},
    {"board2", "SELECT p.name, p.best2_real_name, p.best2, p.best2_at, "
               "(SELECT COUNT(*) FROM players q WHERE q.best2 > p.best2 AND q.best2 > 0) + 1 "
               "FROM players p "
               "WHERE p.best2 > 0 ORDER BY p.best2 DESC, p.best2_at, p.id LIMIT $1"},
    {"find_session", "SELECT created FROM sessions WHERE token = $1"},
    {"insert_session", "INSERT INTO sessions (token, created) VALUES ($1, $2)"},
    {"expire_sessions", "DELETE FROM sessions WHERE created <= $1"},
    {"count_sessions", "SELECT COUNT(*) FROM sessions"},
    {"drop_oldest_sessions", "DELETE FROM sessions WHERE token IN "
                             "(SELECT token FROM sessions ORDER BY created, token LIMIT $1)"},
};

// A deadlock with another process, or a serialisation failure: nothing was
// stored, and the same batch may well pass when tried again.
class Retry : public DbError {
public:
    using DbError::DbError;
};

std::string withoutPassword(const std::string& uri) {
    const auto scheme = uri.find("://");
    const auto at = uri.find('@');
    if (scheme == std::string::npos || at == std::string::npos) {
        return uri;
    }
    const auto colon = uri.find(':', scheme + 3);
    return colon != std::string::npos && colon < at ? uri.substr(0, colon) + ":***" + uri.substr(at)
                                                    : uri;
}

std::int64_t toInt(const char* text) {
    std::int64_t value = 0;
    std::from_chars(text, text + std::strlen(text), value);
    return value;
}

} // namespace

// A value for one $n: integers and text go as text, names as binary BYTEA.
struct PgStorage::Param {
    std::string value;
    bool binary = false;
    bool null = false;

    Param(std::int64_t number) : value(std::to_string(number)) {}
    static Param text(std::string_view text) { return Param(std::string(text), false); }
    static Param bytes(std::string_view bytes) { return Param(std::string(bytes), true); }
    static Param nothing() {
        Param p(std::string(), false);
        p.null = true;
        return p;
    }

private:
    Param(std::string v, bool b) : value(std::move(v)), binary(b) {}
};

class PgStorage::Result {
public:
    explicit Result(PGresult* result) : result_(result) {}
    ~Result() { PQclear(result_); }
    Result(Result&& other) noexcept : result_(std::exchange(other.result_, nullptr)) {}
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    int rows() const { return PQntuples(result_); }
    std::int64_t int64(int row, int column) const {
        return toInt(PQgetvalue(result_, row, column));
    }
    std::string text(int row, int column) const {
        return std::string(PQgetvalue(result_, row, column), PQgetlength(result_, row, column));
    }
    // A BYTEA in text form.
    std::string bytes(int row, int column) const {
        std::size_t size = 0;
        unsigned char* raw = PQunescapeBytea(
            reinterpret_cast<const unsigned char*>(PQgetvalue(result_, row, column)), &size);
        std::string out(reinterpret_cast<const char*>(raw), size);
        PQfreemem(raw);
        return out;
    }

private:
    PGresult* result_;
};

PgStorage::PgStorage(const std::string& uri, StorageLimits limits)
    : uri_(uri), limits_(limits), sessionsSincePrune_(limits.sessionPruneEvery) {
    connect();
    migrate();
    prepareAll();
}

PgStorage::~PgStorage() {
    PQfinish(conn_);
}

void PgStorage::connect() {
    PQfinish(conn_);
    conn_ = PQconnectdb(uri_.c_str());
    if (PQstatus(conn_) != CONNECTION_OK) {
        throw DbError("Cannot connect to " + withoutPassword(uri_) + ": " + PQerrorMessage(conn_));
    }
    exec(SessionSettings);
}

namespace {

// Throws unless result is a success; a broken connection is made again for
// the next request.
PGresult* checked(pg_conn* conn, PGresult* result, const char* what) {
    const auto status = PQresultStatus(result);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
        return result;
    }
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    const std::string code = state != nullptr ? state : "";
    const std::string message =
        std::string(what) + ": " +
        (result != nullptr ? PQresultErrorMessage(result) : PQerrorMessage(conn));
    PQclear(result);
    if (code == "40P01" || code == "40001") {
        throw Retry(message);
    }
    if (code == LockNotAvailable) {
        throw DbBusy(message);
    }
    throw DbError(message);
}

} // namespace

void PgStorage::exec(const std::string& sql) {
    PQclear(checked(conn_, PQexec(conn_, sql.c_str()), "run"));
}

void PgStorage::prepareAll() {
    for (const auto& statement : Statements) {
        PQclear(checked(conn_, PQprepare(conn_, statement.name, statement.sql, 0, nullptr),
                        statement.name));
    }
}

PgStorage::Result PgStorage::run(const char* name, const std::vector<Param>& params) {
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (const auto& param : params) {
        values.push_back(param.null ? nullptr : param.value.c_str());
        lengths.push_back(static_cast<int>(param.value.size()));
        formats.push_back(param.binary ? 1 : 0);
    }
    PGresult* result = PQexecPrepared(conn_, name, static_cast<int>(params.size()), values.data(),
                                      lengths.data(), formats.data(), 0);
    if (PQstatus(conn_) == CONNECTION_BAD) {
        PQclear(result);
        // The server restarted or the network failed: this request fails, the
        // next one finds a new connection.
        const std::string message = std::string(name) + ": " + PQerrorMessage(conn_);
        try {
            connect();
            prepareAll();
        } catch (const DbError&) {
        }
        throw DbError(message);
    }
    return Result(checked(conn_, result, name));
}

// The same steps as SQLite's, in PostgreSQL's dialect, one process at a time.
void PgStorage::migrate() {
    exec("BEGIN");
    try {
        exec(MigrationLock);
        exec(std::string(VersionTableSql));
        // All processes share one key; it lives in a table of its own.
        exec("CREATE TABLE IF NOT EXISTS server_key (id INTEGER PRIMARY KEY CHECK (id = 1), "
             "key BYTEA NOT NULL)");
        const auto fresh = PassKey::randomKey();
        const std::string keyBytes(reinterpret_cast<const char*>(fresh.data()), fresh.size());
        const char* insertValues[] = {keyBytes.c_str()};
        const int insertLengths[] = {static_cast<int>(keyBytes.size())};
        const int insertFormats[] = {1};
        PQclear(checked(conn_,
                        PQexecParams(conn_,
                                     "INSERT INTO server_key (id, key) VALUES (1, $1) "
                                     "ON CONFLICT (id) DO NOTHING",
                                     1, nullptr, insertValues, insertLengths, insertFormats, 0),
                        "store the key"));
        {
            Result key(checked(conn_, PQexec(conn_, "SELECT key FROM server_key"), "read the key"));
            const std::string bytes = key.bytes(0, 0);
            PassKey::Key stored{};
            if (bytes.size() != stored.size()) {
                throw DbError("The key in server_key is not " + std::to_string(stored.size()) +
                              " bytes long");
            }
            std::memcpy(stored.data(), bytes.data(), stored.size());
            passKey_ = std::make_unique<PassKey>(stored);
        }
        std::int64_t version = 0;
        {
            Result read(checked(conn_, PQexec(conn_, ReadVersionSql.data()), "read the version"));
            version = read.int64(0, 0);
        }
        const std::int64_t found = version;
        for (const Migration& step : migrations()) {
            if (step.version <= version) {
                continue;
            }
            exec(std::string(step.sql(Engine::Postgres)));
            if (step.sealsPasswords) {
                Result rows(checked(conn_, PQexec(conn_, "SELECT id, pass_hash FROM players"),
                                    "read the hashes"));
                for (int row = 0; row < rows.rows(); ++row) {
                    if (!PassKey::isUnsealed(rows.text(row, 1))) {
                        continue;
                    }
                    const std::string id = std::to_string(rows.int64(row, 0));
                    const std::string sealed = passKey_->seal(rows.text(row, 1));
                    const char* values[] = {id.c_str(), sealed.c_str()};
                    PQclear(checked(conn_,
                                    PQexecParams(conn_,
                                                 "UPDATE players SET pass_hash = $2 WHERE id = $1",
                                                 2, nullptr, values, nullptr, nullptr, 0),
                                    "seal a hash"));
                }
            }
            version = step.version;
        }
        if (version != found) {
            exec("DELETE FROM schema_version");
            exec("INSERT INTO schema_version (version) VALUES (" + std::to_string(version) + ")");
        }
        exec("COMMIT");
    } catch (...) {
        PQclear(PQexec(conn_, "ROLLBACK"));
        throw;
    }
}

RecordOutcome PgStorage::recordOne(const SubmissionRequest& request, std::int64_t unixMs) {
    const Submission& submission = request.submission;
    RecordOutcome outcome;
    const std::string nameKey = latin1::foldCase(submission.user);
    std::int64_t player = 0;
    std::string hash;
    auto find = [&] {
        Result found = run("find_player", {Param::bytes(nameKey)});
        if (found.rows() == 0) {
            return false;
        }
        player = found.int64(0, 0);
        hash = found.text(0, 1);
        return true;
    };
    bool registered = find();
    if (!registered) {
        if (!request.client.empty()) {
            Result count = run("registrations_from", {Param::bytes(request.client),
                                                      unixMs - limits_.registrationWindow.count()});
            if (count.int64(0, 0) >= limits_.registrationsPerClient) {
                outcome.registrationRefused = true;
                return outcome;
            }
        }
        hash = passKey_->seal(submission.passHash);
        Result inserted =
            run("register",
                {Param::bytes(submission.user), Param::bytes(nameKey), Param::text(hash), unixMs,
                 request.client.empty() ? Param::nothing() : Param::bytes(request.client)});
        if (inserted.rows() == 1) {
            player = inserted.int64(0, 0);
            registered = true;
        } else {
            // Another process registered the name first, and has committed by now.
            registered = find();
        }
        if (!registered) {
            throw DbError("a new player's row vanished");
        }
    }
    if (!passKey_->matches(hash, submission.passHash)) {
        return outcome; // nothing of it is written
    }
    run("insert_submission",
        {player, Param::bytes(submission.user), Param::bytes(submission.realName),
         submission.score1, submission.score2, unixMs});
    Result bests = run("update_bests", {player, submission.score1, submission.score2,
                                        Param::bytes(submission.realName), unixMs});
    for (int g = 0; g < GameCount; ++g) {
        auto& standing = outcome.standings[g];
        standing.best = static_cast<std::int32_t>(bests.int64(0, g));
        if (bests.int64(0, 2 + g) == 0 && standing.best > 0) {
            run("count_player", {g + 1});
        }
        if (standing.best > 0) {
            standing.rank = run(g == 0 ? "rank1" : "rank2", {standing.best}).int64(0, 0) + 1;
        }
        standing.players = run("players", {g + 1}).int64(0, 0);
    }

    if (isSessionToken(request.sessionToken)) {
        Result session = run("find_session", {Param::text(request.sessionToken)});
        outcome.returning =
            session.rows() == 1 && session.int64(0, 0) > unixMs - limits_.sessionLifetime.count();
    }
    if (!outcome.returning) {
        outcome.newSession = makeSessionToken();
        run("insert_session", {Param::text(outcome.newSession), unixMs});
        ++sessionsSincePrune_;
    }
    outcome.accepted = true;
    return outcome;
}

std::vector<RecordOutcome> PgStorage::recordOnce(const std::vector<const SubmissionRequest*>& batch,
                                                 std::int64_t unixMs) {
    std::vector<RecordOutcome> outcomes;
    run("begin", {});
    try {
        for (const SubmissionRequest* request : batch) {
            outcomes.push_back(recordOne(*request, unixMs));
        }
        run("commit", {});
    } catch (...) {
        if (PQtransactionStatus(conn_) != PQTRANS_IDLE) {
            PQclear(PQexec(conn_, "ROLLBACK"));
        }
        throw;
    }
    return outcomes;
}

std::vector<RecordOutcome> PgStorage::record(const std::vector<const SubmissionRequest*>& batch,
                                             std::int64_t unixMs) {
    for (int attempt = 1;; ++attempt) {
        try {
            auto outcomes = recordOnce(batch, unixMs);
            if (sessionsSincePrune_ >= limits_.sessionPruneEvery) {
                pruneSessions(unixMs);
            }
            return outcomes;
        } catch (const Retry&) {
            if (attempt == Attempts) {
                throw;
            }
        }
    }
}

// In transactions of their own, after the batch: processes pruning at once
// must not turn a batch into a deadlock. A failure is only logged; the next
// prune catches up.
void PgStorage::pruneSessions(std::int64_t unixMs) {
    sessionsSincePrune_ = 0;
    try {
        run("expire_sessions", {unixMs - limits_.sessionLifetime.count()});
        const std::int64_t count = run("count_sessions", {}).int64(0, 0);
        if (count > limits_.maxSessions) {
            run("drop_oldest_sessions", {count - limits_.maxSessions});
        }
    } catch (const DbError& error) {
        std::cerr << "skarrow-scores: sessions not pruned: " << error.what() << std::endl;
    }
}

Leaderboard PgStorage::leaderboard(int limit) {
    Leaderboard board;
    for (int g = 0; g < GameCount; ++g) {
        Result rows = run(g == 0 ? "board1" : "board2", {limit});
        for (int row = 0; row < rows.rows(); ++row) {
            LeaderboardEntry entry;
            entry.user = rows.bytes(row, 0);
            entry.realName = rows.bytes(row, 1);
            entry.score = static_cast<std::int32_t>(rows.int64(row, 2));
            entry.at = rows.int64(row, 3);
            entry.rank = rows.int64(row, 4);
            board[g].push_back(std::move(entry));
        }
    }
    return board;
}

} // namespace scores
