// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/PgStorage.h"

#include "common/EpochMs.h"
#include "server/DbLog.h"
#include "server/PassKey.h"
#include "server/Schema.h"
#include "server/StorageRules.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <iostream>
#include <libpq-fe.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace scores {

namespace {

using Clock = std::chrono::steady_clock;

// Any constant both know: the lock that lets one process at a time migrate.
constexpr const char* MigrationLock = "SELECT pg_advisory_xact_lock(738164522)";
constexpr int Attempts = 3;
constexpr Oid ByteaOid = 17;
// Sent in the start-up packet, so they cost no round trip. A row another
// process holds is waited for briefly (this thread only waits); a statement
// that runs away is cut off. No JIT: a generic plan's cost estimate grows with
// the tables, and past jit_above_cost every execution of a statement that
// reads a handful of rows would compile it again (milliseconds each).
constexpr const char* SessionOptions = "-c lock_timeout=250ms -c statement_timeout=5s "
                                       "-c plan_cache_mode=force_generic_plan -c jit=off "
                                       "-c idle_in_transaction_session_timeout=10s";
// The last statement of every batch: fails it (division by zero) when the
// server runs it after $1, the batch's deadline in the server's clock.
constexpr const char* DeadlineSql =
    "SELECT 1 / CASE WHEN (extract(epoch FROM clock_timestamp()) * 1000)::bigint < $1::bigint "
    "THEN 1 ELSE 0 END";
constexpr const char* ClockSql = "SELECT (extract(epoch FROM clock_timestamp()) * 1000)::bigint";
constexpr std::string_view DivisionByZero = "22012";

// The socket is ready, or the deadline passed (false); throws when stop() woke us.
bool ready(int socket, short events, Clock::time_point deadline, int wakeFd) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd fds[2] = {{socket, events, 0}, {wakeFd, POLLIN, 0}};
        const int n = ::poll(fds, 2, static_cast<int>(std::min<std::int64_t>(left.count(), 1000)));
        if (n < 0 && errno != EINTR) {
            throw DbUnavailable(std::string("poll: ") + std::strerror(errno));
        }
        if (n > 0 && (fds[1].revents & POLLIN) != 0) {
            throw DbUnavailable("the server is stopping");
        }
        if (n > 0 && fds[0].revents != 0) {
            return true;
        }
    }
}

std::string errorOf(pg_conn* conn) {
    return oneLine(PQerrorMessage(conn));
}

// The rows of a result, each column as bytes (bytea unescaped), NULL as nullopt.
SqlResult decoded(const PGresult* result) {
    SqlResult out;
    const int rows = PQntuples(result);
    const int columns = PQnfields(result);
    for (int r = 0; r < rows; ++r) {
        SqlRow row;
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(result, r, c) != 0) {
                row.emplace_back();
                continue;
            }
            const char* value = PQgetvalue(result, r, c);
            if (PQftype(result, c) != ByteaOid) {
                row.emplace_back(std::string(value, PQgetlength(result, r, c)));
                continue;
            }
            std::size_t size = 0;
            unsigned char* raw =
                PQunescapeBytea(reinterpret_cast<const unsigned char*>(value), &size);
            row.emplace_back(std::string(reinterpret_cast<const char*>(raw), size));
            PQfreemem(raw);
        }
        out.rows.push_back(std::move(row));
    }
    return out;
}

// What a failed statement means for its batch.
enum class FailureKind {
    Retry,       // a deadlock or serialisation failure: run it again
    Busy,        // a row stayed locked: try again a little later
    Unavailable, // nothing stored, and the database cannot take it now
    Broken,      // the connection is no good: made again
    Error,       // anything else
};

struct Failure {
    FailureKind kind;
    std::string message;
};

// SQLSTATE codes, or classes of them (two characters), and what they mean.
constexpr std::pair<std::string_view, FailureKind> FailureCodes[] = {
    {"40P01", FailureKind::Retry},
    {"40001", FailureKind::Retry},
    {"55P03", FailureKind::Busy},
    // A standby, a database set read-only or a full disk: writes are refused
    // for a while, as when the database is down.
    {"25006", FailureKind::Unavailable},
    {"53100", FailureKind::Unavailable},
    // The deadline statement (division by zero), or statement_timeout.
    {DivisionByZero, FailureKind::Unavailable},
    {"57014", FailureKind::Unavailable},
    {"08", FailureKind::Broken},
    {"57P", FailureKind::Broken},
};

Failure failureOf(const PGresult* result) {
    const char* code = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    const std::string_view state = code != nullptr ? code : "";
    Failure failure{FailureKind::Error, oneLine(PQresultErrorMessage(result))};
    for (const auto& [prefix, kind] : FailureCodes) {
        if (state.starts_with(prefix)) {
            failure.kind = kind;
            break;
        }
    }
    if (state == DivisionByZero || state == "57014") {
        failure.message = "the database answered after the batch's deadline: " + failure.message;
    } else if (failure.kind == FailureKind::Unavailable) {
        failure.message = "the database refuses writes: " + failure.message;
    }
    return failure;
}

// One connection, driven without blocking from its own thread.
class Connection {
public:
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { PQfinish(conn_); }

    // Connects within timeout; throws DbUnavailable.
    static std::unique_ptr<Connection> open(const std::string& uri, Clock::duration timeout,
                                            int wakeFd) {
        const std::string seconds =
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timeout).count());
        // Ours first: what the URI says comes later and wins.
        const char* keys[] = {"connect_timeout",  "keepalives",
                              "keepalives_idle",  "keepalives_interval",
                              "keepalives_count", "tcp_user_timeout",
                              "application_name", "options",
                              "dbname",           nullptr};
        const char* values[] = {
            seconds.c_str(), "1",         "10",   "3", "3", "10000", "skarrow-scores",
            SessionOptions,  uri.c_str(), nullptr};
        std::unique_ptr<Connection> c(new Connection(PQconnectStartParams(keys, values, 1)));
        if (c->conn_ == nullptr || PQstatus(c->conn_) == CONNECTION_BAD) {
            throw DbUnavailable(c->conn_ ? errorOf(c->conn_) : "out of memory");
        }
        // The server's notices ("relation ... already exists, skipping") are
        // no news for the log.
        PQsetNoticeProcessor(
            c->conn_, [](void*, const char*) {}, nullptr);
        const auto deadline = Clock::now() + timeout;
        for (auto state = PGRES_POLLING_WRITING;;) {
            if (state == PGRES_POLLING_OK) {
                break;
            }
            if (state == PGRES_POLLING_FAILED) {
                throw DbUnavailable(errorOf(c->conn_));
            }
            const short events = state == PGRES_POLLING_READING ? POLLIN : POLLOUT;
            if (!ready(PQsocket(c->conn_), events, deadline, wakeFd)) {
                throw DbUnavailable(
                    "no answer within " +
                    std::to_string(
                        std::chrono::duration_cast<std::chrono::seconds>(timeout).count()) +
                    " s while connecting");
            }
            state = PQconnectPoll(c->conn_);
        }
        return c;
    }

    pg_conn* get() const { return conn_; }
    bool broken() const { return broken_; }
    std::int64_t offsetMs() const { return offsetMs_; }

    // Prepares every statement and reads the server's clock, in one round trip.
    void start(Clock::time_point deadline, int wakeFd) {
        if (PQsetnonblocking(conn_, 1) != 0 || PQenterPipelineMode(conn_) != 1) {
            fail("pipeline mode: " + errorOf(conn_));
        }
        int sent = 0;
        for (const SqlVariant& variant : sqlVariants()) {
            check(PQsendPrepare(conn_, variant.name.c_str(), variant.postgres.c_str(), 0, nullptr),
                  "prepare");
            ++sent;
        }
        check(PQsendPrepare(conn_, "deadline", DeadlineSql, 0, nullptr), "prepare");
        ++sent;
        const std::int64_t before = common::epochMs();
        check(PQsendQueryParams(conn_, ClockSql, 0, nullptr, nullptr, nullptr, nullptr, 0),
              "clock");
        ++sent;
        const auto results = exchange(sent, deadline, wakeFd);
        const std::int64_t after = common::epochMs();
        offsetMs_ = cellInt(results.back().rows.at(0).at(0)) - (before + after) / 2;
    }

    // Runs calls in one implicit transaction, committed by the Sync at its end.
    std::vector<SqlResult> transaction(const std::vector<SqlCall>& calls,
                                       Clock::time_point deadline, int wakeFd) {
        for (const SqlCall& call : calls) {
            send(sqlVariants()[variantOf(call)].name, call.params);
        }
        const auto left = deadline - Clock::now();
        const std::int64_t dbDeadline =
            common::epochMs() +
            std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + offsetMs_;
        send("deadline", {SqlParam(dbDeadline)});
        auto results = exchange(static_cast<int>(calls.size()) + 1, deadline, wakeFd);
        results.pop_back();
        return results;
    }

private:
    explicit Connection(pg_conn* conn) : conn_(conn) {}

    [[noreturn]] void fail(const std::string& message) {
        broken_ = true;
        throw DbUnavailable(message);
    }
    void check(int ok, const char* what) {
        if (ok != 1) {
            fail(std::string(what) + ": " + errorOf(conn_));
        }
    }

    void send(const std::string& name, const std::vector<SqlParam>& params) {
        std::vector<std::string> numbers(params.size());
        std::vector<const char*> values;
        std::vector<int> lengths;
        std::vector<int> formats;
        for (std::size_t i = 0; i < params.size(); ++i) {
            const SqlParam& p = params[i];
            switch (p.kind) {
            case SqlParam::Kind::Null:
                values.push_back(nullptr);
                break;
            case SqlParam::Kind::Int:
                numbers[i] = std::to_string(p.number);
                values.push_back(numbers[i].c_str());
                break;
            default:
                values.push_back(p.bytes.data());
            }
            lengths.push_back(static_cast<int>(p.kind == SqlParam::Kind::Int ? numbers[i].size()
                                                                             : p.bytes.size()));
            formats.push_back(p.kind == SqlParam::Kind::Blob ? 1 : 0);
        }
        check(PQsendQueryPrepared(conn_, name.c_str(), static_cast<int>(params.size()),
                                  values.data(), lengths.data(), formats.data(), 0),
              "send");
    }

    // The next result, waiting for it until deadline.
    PGresult* next(Clock::time_point deadline, int wakeFd) {
        while (PQisBusy(conn_) != 0) {
            if (!ready(PQsocket(conn_), POLLIN, deadline, wakeFd)) {
                fail("no answer before the batch's deadline");
            }
            if (PQconsumeInput(conn_) != 1) {
                fail(errorOf(conn_));
            }
        }
        return PQgetResult(conn_);
    }

    // Sends a Sync after `count` queries, and reads their results and the Sync's.
    std::vector<SqlResult> exchange(int count, Clock::time_point deadline, int wakeFd) {
        committing_ = false;
        try {
            return exchangeOrThrow(count, deadline, wakeFd);
        } catch (const DbUnavailable& error) {
            broken_ = true;
            // Once the Sync is out the server may commit without our seeing it.
            if (committing_) {
                throw DbOutcomeUnknown(error.what());
            }
            throw;
        }
    }

    std::vector<SqlResult> exchangeOrThrow(int count, Clock::time_point deadline, int wakeFd) {
        flushWithSync(deadline, wakeFd);
        committing_ = true;
        std::vector<SqlResult> results;
        std::optional<Failure> failure;
        for (int i = 0; i < count; ++i) {
            PGresult* result = next(deadline, wakeFd);
            if (result == nullptr) {
                fail("a result is missing: " + errorOf(conn_));
            }
            const auto status = PQresultStatus(result);
            if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
                results.push_back(decoded(result));
            } else {
                results.emplace_back();
                if (status != PGRES_PIPELINE_ABORTED && !failure) {
                    // The transaction is aborted: nothing of it will commit.
                    committing_ = false;
                    failure = failureOf(result);
                }
            }
            PQclear(result);
            if (PGresult* end = next(deadline, wakeFd); end != nullptr) {
                PQclear(end);
                fail("more results than queries");
            }
        }
        PGresult* sync = next(deadline, wakeFd);
        const bool synced = sync != nullptr && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
        PQclear(sync);
        if (!synced) {
            fail("the pipeline did not end: " + errorOf(conn_));
        }
        committing_ = false;
        if (failure) {
            raise(*failure);
        }
        return results;
    }

    // Ends the queries sent with a Sync and sends them all.
    void flushWithSync(Clock::time_point deadline, int wakeFd) {
        check(PQpipelineSync(conn_), "sync");
        for (;;) {
            const int flushed = PQflush(conn_);
            if (flushed == 0) {
                return;
            }
            if (flushed < 0) {
                fail(errorOf(conn_));
            }
            if (!ready(PQsocket(conn_), POLLIN | POLLOUT, deadline, wakeFd)) {
                fail("no answer before the batch's deadline");
            }
            if (PQconsumeInput(conn_) != 1) {
                fail(errorOf(conn_));
            }
        }
    }

    [[noreturn]] void raise(const Failure& failure) {
        switch (failure.kind) {
        case FailureKind::Retry:
            throw DbRetry(failure.message);
        case FailureKind::Busy:
            throw DbBusy(failure.message);
        case FailureKind::Unavailable:
            throw DbUnavailable(failure.message);
        case FailureKind::Broken:
            fail(failure.message);
        case FailureKind::Error:
            break;
        }
        throw DbError(failure.message);
    }

    pg_conn* conn_;
    bool broken_ = false;
    // The Sync that commits the exchange has gone out and its outcome is not known yet.
    bool committing_ = false;
    std::int64_t offsetMs_ = 0;
};

// Blocking, at start-up only: the result or DbError.
PGresult* checked(pg_conn* conn, PGresult* result, const char* what) {
    const auto status = PQresultStatus(result);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
        return result;
    }
    const std::string message =
        std::string(what) + ": " +
        oneLine(result != nullptr ? PQresultErrorMessage(result) : PQerrorMessage(conn));
    PQclear(result);
    throw DbError(message);
}

void exec(pg_conn* conn, const std::string& sql) {
    PQclear(checked(conn, PQexec(conn, sql.c_str()), "run"));
}

std::string bytesOf(PGresult* result, int row, int column) {
    std::size_t size = 0;
    unsigned char* raw = PQunescapeBytea(
        reinterpret_cast<const unsigned char*>(PQgetvalue(result, row, column)), &size);
    std::string out(reinterpret_cast<const char*>(raw), size);
    PQfreemem(raw);
    return out;
}

// The same steps as SQLite's, in PostgreSQL's dialect, one process at a time.
// Returns the key that all processes share; it lives in a table of its own.
PassKey::Key migrate(pg_conn* conn) {
    exec(conn, "BEGIN");
    try {
        exec(conn, MigrationLock);
        exec(conn, std::string(VersionTableSql));
        exec(conn, "CREATE TABLE IF NOT EXISTS server_key (id INTEGER PRIMARY KEY CHECK (id = 1), "
                   "key BYTEA NOT NULL)");
        const auto fresh = PassKey::randomKey();
        const std::string keyBytes(reinterpret_cast<const char*>(fresh.data()), fresh.size());
        const char* insertValues[] = {keyBytes.c_str()};
        const int insertLengths[] = {static_cast<int>(keyBytes.size())};
        const int insertFormats[] = {1};
        PQclear(checked(conn,
                        PQexecParams(conn,
                                     "INSERT INTO server_key (id, key) VALUES (1, $1) "
                                     "ON CONFLICT (id) DO NOTHING",
                                     1, nullptr, insertValues, insertLengths, insertFormats, 0),
                        "store the key"));
        PassKey::Key stored{};
        {
            PGresult* key =
                checked(conn, PQexec(conn, "SELECT key FROM server_key"), "read the key");
            const std::string bytes = bytesOf(key, 0, 0);
            PQclear(key);
            if (bytes.size() != stored.size()) {
                throw DbError("The key in server_key is not " + std::to_string(stored.size()) +
                              " bytes long");
            }
            std::memcpy(stored.data(), bytes.data(), stored.size());
        }
        const PassKey passKey(stored);
        std::int64_t version = 0;
        {
            PGresult* read = checked(conn, PQexec(conn, ReadVersionSql.data()), "read the version");
            version = std::atoll(PQgetvalue(read, 0, 0));
            PQclear(read);
        }
        const std::int64_t found = version;
        for (const Migration& step : migrations()) {
            if (step.version <= version) {
                continue;
            }
            exec(conn, std::string(step.sql(Engine::Postgres)));
            if (step.sealsPasswords) {
                PGresult* rows = checked(conn, PQexec(conn, "SELECT id, pass_hash FROM players"),
                                         "read the hashes");
                for (int row = 0; row < PQntuples(rows); ++row) {
                    const std::string hash = PQgetvalue(rows, row, 1);
                    if (!PassKey::isUnsealed(hash)) {
                        continue;
                    }
                    const std::string id = PQgetvalue(rows, row, 0);
                    const std::string sealed = passKey.seal(hash);
                    const char* values[] = {id.c_str(), sealed.c_str()};
                    PQclear(checked(conn,
                                    PQexecParams(conn,
                                                 "UPDATE players SET pass_hash = $2 WHERE id = $1",
                                                 2, nullptr, values, nullptr, nullptr, 0),
                                    "seal a hash"));
                }
                PQclear(rows);
            }
            version = step.version;
        }
        if (version != found) {
            exec(conn, "DELETE FROM schema_version");
            exec(conn,
                 "INSERT INTO schema_version (version) VALUES (" + std::to_string(version) + ")");
        }
        exec(conn, "COMMIT");
        return stored;
    } catch (...) {
        PQclear(PQexec(conn, "ROLLBACK"));
        throw;
    }
}

struct Job {
    Clock::time_point deadline;
    // Runs on the storage's thread with the connection, or with none and the
    // reason it failed before it could start.
    std::function<void(Connection*, std::exception_ptr)> run;
};

} // namespace

struct PgStorage::Shared {
    Shared(std::string u, StorageLimits l, const PassKey::Key& key)
        : uri(std::move(u)), limits(l), passKey(key),
          wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Shared() {
        if (wakeFd >= 0) {
            ::close(wakeFd);
        }
    }

    void run();
    void failAll(std::deque<Job> jobs, const std::string& why) {
        for (auto& job : jobs) {
            job.run(nullptr, std::make_exception_ptr(DbUnavailable(why)));
        }
    }

    const std::string uri;
    const StorageLimits limits;
    const PassKey passKey;
    const int wakeFd;
    std::unique_ptr<Connection> connection; // the thread's alone once it runs
    std::atomic<bool> up{true};
    KnownNames known;          // the thread's alone
    std::uint64_t batches = 0; // the thread's alone
    RepeatLog log{std::cerr};

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;
    bool finished = false;
    std::condition_variable ended;
};

void PgStorage::Shared::run() {
    auto backoff = ReconnectFirst;
    auto nextAttempt = Clock::now();
    const std::string shown = withoutSecrets(uri);
    for (;;) {
        std::unique_lock lock(mutex);
        if (!connection) {
            // Down: whatever waits fails at once, and the connection is made
            // again after the backoff.
            auto failing = std::move(jobs);
            jobs.clear();
            if (!failing.empty()) {
                lock.unlock();
                failAll(std::move(failing), "the score database cannot be reached");
                continue;
            }
            wake.wait_until(lock, nextAttempt, [&] { return stopping || !jobs.empty(); });
            if (stopping) {
                break;
            }
            if (Clock::now() < nextAttempt) {
                continue;
            }
            lock.unlock();
            try {
                auto fresh = Connection::open(uri, ConnectTimeout, wakeFd);
                fresh->start(Clock::now() + ConnectTimeout, wakeFd);
                connection = std::move(fresh);
                up = true;
                backoff = ReconnectFirst;
                log.resolved("connected to " + shown + " again");
            } catch (const DbError& error) {
                log.report("connect",
                           "cannot connect to " + shown + ": " + error.what() + "; trying again");
                nextAttempt = Clock::now() + backoff;
                backoff = std::min(backoff * 2, ReconnectMost);
            }
            continue;
        }
        wake.wait(lock, [&] { return stopping || !jobs.empty(); });
        if (stopping) {
            break;
        }
        Job job = std::move(jobs.front());
        jobs.pop_front();
        lock.unlock();
        if (Clock::now() >= job.deadline) {
            job.run(nullptr, std::make_exception_ptr(
                                 DbUnavailable("the score database did not answer in time")));
            continue;
        }
        job.run(connection.get(), nullptr);
        if (connection->broken()) {
            connection.reset();
            up = false;
            log.report("lost", "lost the connection to " + shown + "; connecting again");
            nextAttempt = Clock::now() + backoff;
        }
    }
    std::deque<Job> left;
    {
        const std::lock_guard lock(mutex);
        left = std::move(jobs);
        jobs.clear();
    }
    failAll(std::move(left), "the server is stopping");
    connection.reset();
    const std::lock_guard lock(mutex);
    finished = true;
    ended.notify_all();
}

PgStorage::PgStorage(const std::string& uri, StorageLimits limits) {
    auto connection = Connection::open(uri, ConnectTimeout, -1);
    // Migrating may build indexes over large tables, and wait for another
    // process's migration.
    exec(connection->get(), "SET lock_timeout = 0; SET statement_timeout = 0");
    const PassKey::Key key = migrate(connection->get());
    exec(connection->get(), "RESET lock_timeout; RESET statement_timeout");
    shared_ = std::make_shared<Shared>(uri, limits, key);
    if (shared_->wakeFd < 0) {
        throw DbError(std::string("eventfd: ") + std::strerror(errno));
    }
    connection->start(Clock::now() + ConnectTimeout, shared_->wakeFd);
    shared_->connection = std::move(connection);
    thread_ = std::thread([shared = shared_] { shared->run(); });
}

PgStorage::~PgStorage() {
    stop();
}

void PgStorage::stop() {
    if (!thread_.joinable()) {
        return;
    }
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->wake.notify_all();
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(shared_->wakeFd, &one, sizeof one);
    std::unique_lock lock(shared_->mutex);
    // A thread stuck where nothing can wake it (a host name being resolved)
    // is left behind rather than holding up the exit.
    if (shared_->ended.wait_for(lock, std::chrono::seconds(1), [&] { return shared_->finished; })) {
        lock.unlock();
        thread_.join();
    } else {
        lock.unlock();
        thread_.detach();
    }
}

namespace {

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
    {
        const std::lock_guard lock(shared.mutex);
        if (!shared.stopping && shared.up) {
            shared.jobs.push_back(std::move(job));
            shared.wake.notify_one();
            return;
        }
    }
    job.run(nullptr, std::make_exception_ptr(
                         DbUnavailable(shared.stopping ? "the server is stopping"
                                                       : "the score database cannot be reached")));
}

} // namespace

void PgStorage::recordAsync(Batch batch, std::int64_t unixMs, Clock::time_point deadline,
                            RecordDone done) {
    auto shared = shared_;
    Job job;
    job.deadline = deadline;
    job.run = [shared, batch = std::move(batch), unixMs, deadline,
               done = std::move(done)](Connection* connection, std::exception_ptr error) mutable {
        if (error) {
            deliver(done, std::vector<RecordOutcome>{}, error);
            return;
        }
        const RulesContext context{shared->passKey, shared->limits, shared->known, shared->batches};
        for (int attempt = 1;; ++attempt) {
            try {
                BatchPlan plan(context, *batch, unixMs);
                auto outcomes =
                    plan.outcomes(connection->transaction(plan.calls(), deadline, shared->wakeFd));
                deliver(done, std::move(outcomes), nullptr);
                return;
            } catch (const DbRetry&) {
                if (attempt < Attempts && Clock::now() < deadline) {
                    continue;
                }
                deliver(done, std::vector<RecordOutcome>{}, std::current_exception());
                return;
            } catch (...) {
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
        for (int attempt = 1; !error; ++attempt) {
            try {
                Value value = read(connection->transaction(plan(), deadline, shared->wakeFd));
                deliver(done, std::move(value), nullptr);
                return;
            } catch (const DbRetry&) {
                if (attempt >= Attempts || Clock::now() >= deadline) {
                    error = std::current_exception();
                }
            } catch (...) {
                error = std::current_exception();
            }
        }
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
