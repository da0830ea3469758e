// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/PgConnection.h"

#include "common/EpochMs.h"
#include "server/DbError.h"
#include "server/DbLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <libpq-fe.h>
#include <poll.h>

namespace scores {

namespace {

using Clock = PgConnection::Clock;

// Sent in the start-up packet, so they cost no round trip. A row another
// process holds is waited for briefly (this thread only waits); a statement
// that runs away is cut off. No JIT: a generic plan's cost estimate grows with
// the tables, and past jit_above_cost every execution of a statement that
// reads a handful of rows would compile it again (milliseconds each).
constexpr const char* SessionOptions = "-c lock_timeout=250ms -c statement_timeout=5s "
                                       "-c plan_cache_mode=force_generic_plan -c jit=off "
                                       "-c idle_in_transaction_session_timeout=10s";
// The last statement of every batch: fails it (division by zero,
// DeadlineSqlState) when the server runs it after $1, the batch's deadline in
// the server's clock.
constexpr const char* DeadlineSql =
    "SELECT 1 / CASE WHEN (extract(epoch FROM clock_timestamp()) * 1000)::bigint < $1::bigint "
    "THEN 1 ELSE 0 END";
constexpr const char* ClockSql = "SELECT (extract(epoch FROM clock_timestamp()) * 1000)::bigint";

// One poll() of at most a second: whether the socket is ready; throws when
// stop() woke us.
bool pollOnce(int socket, short events, std::chrono::milliseconds left, int wakeFd) {
    pollfd fds[2] = {{socket, events, 0}, {wakeFd, POLLIN, 0}};
    const int n = ::poll(fds, 2, static_cast<int>(std::min<std::int64_t>(left.count(), 1000)));
    if (n < 0 && errno != EINTR) {
        throw DbUnavailable(std::string("poll: ") + std::strerror(errno));
    }
    if (n > 0 && (fds[1].revents & POLLIN) != 0) {
        throw DbUnavailable("the server is stopping");
    }
    return n > 0 && fds[0].revents != 0;
}

// The socket is ready, or the deadline passed (false); throws when stop() woke us.
bool ready(int socket, short events, Clock::time_point deadline, int wakeFd) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        if (pollOnce(socket, events, left, wakeFd)) {
            return true;
        }
    }
}

std::string errorOf(pg_conn* conn) {
    return oneLine(PQerrorMessage(conn));
}

} // namespace

std::unique_ptr<PgConnection> PgConnection::open(const std::string& uri, Clock::duration timeout,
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
    std::unique_ptr<PgConnection> c(new PgConnection(PQconnectStartParams(keys, values, 1)));
    if (c->conn_ == nullptr || PQstatus(c->conn_) == CONNECTION_BAD) {
        throw DbUnavailable(c->conn_ ? errorOf(c->conn_) : "out of memory");
    }
    // The server's notices ("relation ... already exists, skipping") are
    // no news for the log.
    PQsetNoticeProcessor(
        c->conn_, [](void*, const char*) {}, nullptr);
    c->connect(timeout, wakeFd);
    return c;
}

PgConnection::~PgConnection() {
    PQfinish(conn_);
}

// Drives PQconnectPoll until connected, within timeout.
void PgConnection::connect(Clock::duration timeout, int wakeFd) {
    const auto deadline = Clock::now() + timeout;
    for (auto state = PGRES_POLLING_WRITING; state != PGRES_POLLING_OK;
         state = PQconnectPoll(conn_)) {
        if (state == PGRES_POLLING_FAILED) {
            throw DbUnavailable(errorOf(conn_));
        }
        const short events = state == PGRES_POLLING_READING ? POLLIN : POLLOUT;
        if (!ready(PQsocket(conn_), events, deadline, wakeFd)) {
            throw DbUnavailable(
                "no answer within " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()) +
                " s while connecting");
        }
    }
}

void PgConnection::start(Clock::time_point deadline, int wakeFd) {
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
    check(PQsendQueryParams(conn_, ClockSql, 0, nullptr, nullptr, nullptr, nullptr, 0), "clock");
    ++sent;
    const auto results = exchange(sent, deadline, wakeFd);
    const std::int64_t after = common::epochMs();
    offsetMs_ = cellInt(results.back().rows.at(0).at(0)) - (before + after) / 2;
}

std::vector<SqlResult> PgConnection::transaction(const std::vector<SqlCall>& calls,
                                                 Clock::time_point deadline, int wakeFd) {
    for (const SqlCall& call : calls) {
        send(sqlVariants()[variantOf(call)].name, call.params);
    }
    const auto left = deadline - Clock::now();
    const std::int64_t dbDeadline =
        common::epochMs() + std::chrono::duration_cast<std::chrono::milliseconds>(left).count() +
        offsetMs_;
    send("deadline", {SqlParam(dbDeadline)});
    auto results = exchange(static_cast<int>(calls.size()) + 1, deadline, wakeFd);
    results.pop_back();
    return results;
}

void PgConnection::fail(const std::string& message) {
    broken_ = true;
    throw DbUnavailable(message);
}

void PgConnection::check(int ok, const char* what) {
    if (ok != 1) {
        fail(std::string(what) + ": " + errorOf(conn_));
    }
}

void PgConnection::send(const std::string& name, const std::vector<SqlParam>& params) {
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
        lengths.push_back(
            static_cast<int>(p.kind == SqlParam::Kind::Int ? numbers[i].size() : p.bytes.size()));
        formats.push_back(p.kind == SqlParam::Kind::Blob ? 1 : 0);
    }
    check(PQsendQueryPrepared(conn_, name.c_str(), static_cast<int>(params.size()), values.data(),
                              lengths.data(), formats.data(), 0),
          "send");
}

// The next result, waiting for it until deadline.
PgResultPtr PgConnection::next(Clock::time_point deadline, int wakeFd) {
    while (PQisBusy(conn_) != 0) {
        if (!ready(PQsocket(conn_), POLLIN, deadline, wakeFd)) {
            fail("no answer before the batch's deadline");
        }
        if (PQconsumeInput(conn_) != 1) {
            fail(errorOf(conn_));
        }
    }
    return PgResultPtr(PQgetResult(conn_));
}

// Sends a Sync after `count` queries, and reads their results and the Sync's.
std::vector<SqlResult> PgConnection::exchange(int count, Clock::time_point deadline, int wakeFd) {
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

std::vector<SqlResult> PgConnection::exchangeOrThrow(int count, Clock::time_point deadline,
                                                     int wakeFd) {
    flushWithSync(deadline, wakeFd);
    committing_ = true;
    std::vector<SqlResult> results;
    std::optional<Failure> failure;
    for (int i = 0; i < count; ++i) {
        results.push_back(readResult(deadline, wakeFd, failure));
    }
    readSync(deadline, wakeFd);
    committing_ = false;
    if (failure) {
        // Unavailable and Broken throw DbUnavailable, which exchange() takes
        // as a reason to make the connection again.
        raise(*failure);
    }
    return results;
}

// One query's result, and the end of its results. The first failure is kept
// in failure; the queries after it come back aborted.
SqlResult PgConnection::readResult(Clock::time_point deadline, int wakeFd,
                                   std::optional<Failure>& failure) {
    SqlResult out;
    {
        const PgResultPtr result = next(deadline, wakeFd);
        if (!result) {
            fail("a result is missing: " + errorOf(conn_));
        }
        const auto status = PQresultStatus(result.get());
        if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
            out = decoded(result.get());
        } else if (status != PGRES_PIPELINE_ABORTED && !failure) {
            // The transaction is aborted: nothing of it will commit.
            committing_ = false;
            failure = failureOf(result.get());
        }
    }
    if (next(deadline, wakeFd)) {
        fail("more results than queries");
    }
    return out;
}

void PgConnection::readSync(Clock::time_point deadline, int wakeFd) {
    const PgResultPtr sync = next(deadline, wakeFd);
    if (!sync || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC) {
        fail("the pipeline did not end: " + errorOf(conn_));
    }
}

// Ends the queries sent with a Sync and sends them all.
void PgConnection::flushWithSync(Clock::time_point deadline, int wakeFd) {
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

} // namespace scores
