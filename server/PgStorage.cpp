// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/PgStorage.h"

#include "server/DbLog.h"
#include "server/PassKey.h"
#include "server/PgWorker.h"
#include "server/Schema.h"
#include "server/SchemaMigration.h"
#include "server/StorageRules.h"

#include <cstring>
#include <iostream>
#include <libpq-fe.h>
#include <utility>

namespace scores {

namespace {

using Clock = std::chrono::steady_clock;
using Connection = PgConnection;
using Job = PgJob;

// Any constant both know: the lock that lets one process at a time migrate.
constexpr const char* MigrationLock = "SELECT pg_advisory_xact_lock(738164522)";
// The first run counts, so a batch that keeps meeting DbRetry runs three times at most: once, then
// twice more.
constexpr int Attempts = 3;

// Blocking, at start-up only: the result or DbError.
PgResultPtr checked(pg_conn* conn, PGresult* raw, const char* what) {
    // Ownership is taken before the status is looked at, so the throw below frees the result too.
    PgResultPtr result(raw);
    const auto status = PQresultStatus(raw);
    // Both kinds of success pass, because callers send commands as well as SELECTs. A null result
    // reads as PGRES_FATAL_ERROR in libpq, so it takes the failure branch without a check of its
    // own.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        // Without a result there is no message on it, so the text comes from the connection
        // instead.
        throw DbError(std::string(what) + ": " +
                      oneLine(raw != nullptr ? PQresultErrorMessage(raw) : PQerrorMessage(conn)));
    }
    return result;
}

void exec(pg_conn* conn, const std::string& sql) {
    checked(conn, PQexec(conn, sql.c_str()), "run");
}

// The key that all processes share; it lives in a table of its own, made by
// the first process.
PassKey::Key sharedKey(pg_conn* conn) {
    // The primary key together with CHECK (id = 1) holds the table to one row, so the SELECT below
    // needs no WHERE.
    exec(conn, "CREATE TABLE IF NOT EXISTS server_key (id INTEGER PRIMARY KEY CHECK (id = 1), "
               "key BYTEA NOT NULL)");
    // A key is drawn on every start but kept only if the table is still empty. On a later start
    // the INSERT meets the row with id 1, does nothing, and this key is dropped.
    const auto fresh = PassKey::randomKey();
    const std::string keyBytes(reinterpret_cast<const char*>(fresh.data()), fresh.size());
    const char* insertValues[] = {keyBytes.c_str()};
    const int insertLengths[] = {static_cast<int>(keyBytes.size())};
    // Format 1 sends the parameter as binary with the length given above, so a zero byte inside
    // the key does not end it early.
    const int insertFormats[] = {1};
    checked(conn,
            PQexecParams(conn,
                         "INSERT INTO server_key (id, key) VALUES (1, $1) "
                         "ON CONFLICT (id) DO NOTHING",
                         1, nullptr, insertValues, insertLengths, insertFormats, 0),
            "store the key");
    // The key is read back rather than taken from fresh, since the stored one may be another
    // process's. Returning fresh would leave processes with different keys.
    const PgResultPtr key =
        checked(conn, PQexec(conn, "SELECT key FROM server_key"), "read the key");
    const std::string bytes = byteaAt(key.get(), 0, 0);
    PassKey::Key stored{};
    // The length must match exactly before the memcpy, which copies a full key's worth of bytes
    // whatever the cell held.
    if (bytes.size() != stored.size()) {
        throw DbError("The key in server_key is not " + std::to_string(stored.size()) +
                      " bytes long");
    }
    std::memcpy(stored.data(), bytes.data(), stored.size());
    return stored;
}

std::int64_t readVersion(pg_conn* conn) {
    const PgResultPtr read = checked(conn, PQexec(conn, ReadVersionSql.data()), "read the version");
    return std::atoll(PQgetvalue(read.get(), 0, 0));
}

// The delete and the insert leave exactly one version row. They belong inside migrate()'s
// transaction: outside it, a failure between the two would leave the table without a version.
void writeVersion(pg_conn* conn, std::int64_t version) {
    exec(conn, "DELETE FROM schema_version");
    exec(conn, "INSERT INTO schema_version (version) VALUES (" + std::to_string(version) + ")");
}

void sealPasswords(pg_conn* conn, const PassKey& passKey) {
    // PQexec fetches all the rows before it returns, so the updates in the loop can use the same
    // connection while rows is still being read.
    const PgResultPtr rows =
        checked(conn, PQexec(conn, "SELECT id, pass_hash FROM players"), "read the hashes");
    for (int row = 0; row < PQntuples(rows.get()); ++row) {
        const std::string hash = PQgetvalue(rows.get(), row, 1);
        // Hashes that are sealed already are passed over, so running this step again does not seal
        // one twice.
        if (!PassKey::isUnsealed(hash)) {
            continue;
        }
        const std::string id = PQgetvalue(rows.get(), row, 0);
        const std::string sealed = passKey.seal(hash);
        // Both values go as text, the id included; with no types given, the server infers them
        // from the columns.
        const char* values[] = {id.c_str(), sealed.c_str()};
        checked(conn,
                PQexecParams(conn, "UPDATE players SET pass_hash = $2 WHERE id = $1", 2, nullptr,
                             values, nullptr, nullptr, 0),
                "seal a hash");
    }
}

// The same steps as SQLite's, in PostgreSQL's dialect, one process at a time.
// Returns the key that all processes share.
PassKey::Key migrate(pg_conn* conn) {
    // PostgreSQL's schema changes are transactional, so the tables, the version, the key and the
    // sealed hashes are committed together or not at all.
    exec(conn, "BEGIN");
    try {
        // The lock comes before the first CREATE TABLE, so a second process waits here and then
        // finds the work done. It belongs to the transaction: COMMIT or ROLLBACK releases it, with
        // no unlock call.
        exec(conn, MigrationLock);
        // The key has to exist before the schema steps, because the one that seals passwords uses
        // it.
        const PassKey::Key key = sharedKey(conn);
        const PassKey passKey(key);
        migrateSchema({
            Engine::Postgres,
            [conn](std::string_view sql) { exec(conn, std::string(sql)); },
            [conn] { return readVersion(conn); },
            [conn](std::int64_t version) { writeVersion(conn, version); },
            [conn, &passKey] { sealPasswords(conn, passKey); },
        });
        exec(conn, "COMMIT");
        return key;
    } catch (...) {
        // The rollback's own result is dropped unchecked, so the error that led here is the one
        // rethrown. On a dead connection it may be null, which PQclear accepts.
        PQclear(PQexec(conn, "ROLLBACK"));
        throw;
    }
}

} // namespace

// What the jobs share with the storage; it outlives a storage whose thread
// was left behind.
struct PgStorage::Shared {
    Shared(StorageLimits l, const PassKey::Key& key, int fd)
        : limits(l), passKey(key), wakeFd(fd) {}

    const StorageLimits limits;
    const PassKey passKey;
    const int wakeFd;           // the worker's, which outlives every job
    KnownNames known;           // the worker thread's alone
    std::uint64_t batches = 0;  // the worker thread's alone
    PgWorker* worker = nullptr; // the storage's; only its own calls use it
};

PgStorage::PgStorage(const std::string& uri, StorageLimits limits) {
    // There is no worker yet to wake this wait, hence -1 for the descriptor.
    auto connection = Connection::open(uri, PgWorker::ConnectTimeout, -1);
    // Migrating may build indexes over large tables, and wait for another
    // process's migration.
    exec(connection->get(), "SET lock_timeout = 0; SET statement_timeout = 0");
    const PassKey::Key key = migrate(connection->get());
    // The limits return to the session's defaults before the connection serves jobs, or a job
    // could wait on a lock without end.
    exec(connection->get(), "RESET lock_timeout; RESET statement_timeout");
    worker_ = std::make_unique<PgWorker>(uri);
    shared_ = std::make_shared<Shared>(limits, key, worker_->wakeFd());
    shared_->worker = worker_.get();
    // The connection is started with the worker's descriptor, so that stop() can interrupt its
    // waits. This and the filling of shared_ come before run(), which hands the connection to the
    // thread.
    connection->start(Clock::now() + PgWorker::ConnectTimeout, shared_->wakeFd);
    worker_->run(std::move(connection));
}

PgStorage::~PgStorage() {
    stop();
}

void PgStorage::stop() {
    // A second call, such as the destructor's after an explicit stop(), finds no thread to join
    // and returns.
    worker_->stop();
}

namespace {

// Calls done and logs a standard exception it throws, so that one failing reply does not unwind
// the database thread and end it for the jobs behind.
template <class Done, class Value> void deliver(Done& done, Value value, std::exception_ptr error) {
    try {
        done(std::move(value), error);
    } catch (const std::exception& e) {
        std::cerr << "skarrow-scores: a storage reply failed: " << e.what() << std::endl;
    }
}

// Hands a job to the database thread, or fails it at once while the
// database is down or the server is stopping.
void enqueue(PgStorage::Shared& shared, Job job) {
    // A refused job runs right here, so done may be called on the caller's thread before the Async
    // method has returned.
    shared.worker->submit(std::move(job));
}

} // namespace

void PgStorage::recordAsync(Batch batch, std::int64_t unixMs, Clock::time_point deadline,
                            RecordDone done) {
    // The job holds its own reference, so the key, the limits and the names stay alive even when
    // the thread outlives the storage.
    auto shared = shared_;
    Job job;
    job.deadline = deadline;
    job.run = [shared, batch = std::move(batch), unixMs, deadline,
               done = std::move(done)](Connection* connection, std::exception_ptr error) mutable {
        // With an error there is no connection. This path can also run on the submitter's thread,
        // so it must return before known and batches are touched below.
        if (error) {
            deliver(done, std::vector<RecordOutcome>{}, error);
            return;
        }
        const RulesContext context{shared->passKey, shared->limits, shared->known, shared->batches};
        for (int attempt = 1;; ++attempt) {
            try {
                // Each attempt builds a new plan from the same batch, so nothing planned for a
                // rolled-back run carries over into the next.
                BatchPlan plan(context, *batch, unixMs);
                auto outcomes =
                    plan.outcomes(connection->transaction(plan.calls(), deadline, shared->wakeFd));
                deliver(done, std::move(outcomes), nullptr);
                return;
            } catch (const DbRetry&) {
                // Attempts 1 and 2 go round again if the deadline has not passed; the third, or a
                // late one, reports the DbRetry itself.
                if (attempt < Attempts && Clock::now() < deadline) {
                    continue;
                }
                deliver(done, std::vector<RecordOutcome>{}, std::current_exception());
                return;
            } catch (...) {
                // Any other failure is reported at once, without another attempt.
                deliver(done, std::vector<RecordOutcome>{}, std::current_exception());
                return;
            }
        }
    };
    enqueue(*shared, std::move(job));
}

namespace {

// Runs the calls that plan() makes as one batch on the database thread and
// delivers read(results); a deadlock is run again, a few times, like a
// record.
template <class Value, class Done, class Plan, class Read>
void transact(const std::shared_ptr<PgStorage::Shared>& shared, Clock::time_point deadline,
              Plan plan, Read read, Done done) {
    Job job;
    job.deadline = deadline;
    job.run = [shared, deadline, plan = std::move(plan), read = std::move(read),
               done = std::move(done)](Connection* connection, std::exception_ptr error) mutable {
        // error steers the loop: one given by the worker skips it altogether, and one set in a
        // handler below ends it.
        for (int attempt = 1; !error; ++attempt) {
            try {
                // plan() runs anew on each attempt, so it must not give away what it captured.
                Value value = read(connection->transaction(plan(), deadline, shared->wakeFd));
                deliver(done, std::move(value), nullptr);
                return;
            } catch (const DbRetry&) {
                // While attempts and time remain error stays null, and the loop runs the batch
                // again.
                if (attempt >= Attempts || Clock::now() >= deadline) {
                    error = std::current_exception();
                }
            } catch (...) {
                error = std::current_exception();
            }
        }
        // Reached only with an error; the value is just a placeholder, so Value must be
        // default-constructible.
        deliver(done, Value{}, error);
    };
    enqueue(*shared, std::move(job));
}

} // namespace

void PgStorage::leaderboardAsync(BoardQuery query, Clock::time_point deadline, BoardDone done) {
    transact<Leaderboard>(
        shared_, deadline, [query] { return boardCalls(query); }, boardFrom, std::move(done));
}

void PgStorage::storeReplaysAsync(Uploads uploads, std::int64_t unixMs, Clock::time_point deadline,
                                  ReplaysDone done) {
    transact<std::vector<ReplayOutcome>>(
        shared_, deadline,
        [uploads = std::move(uploads), unixMs, limits = shared_->limits] {
            return replayCalls(*uploads, limits, unixMs);
        },
        replayOutcomes, std::move(done));
}

void PgStorage::replayAsync(std::string digest, Clock::time_point deadline, ReplayDone done) {
    transact<std::optional<StoredReplay>>(
        shared_, deadline, [digest = std::move(digest)] { return replayByDigestCalls(digest); },
        storedReplayFrom, std::move(done));
}

} // namespace scores
