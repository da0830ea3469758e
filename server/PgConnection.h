// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/PgResult.h"
#include "server/StorageRules.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct pg_conn;

namespace scores {

// One connection to PostgreSQL, driven without blocking from one thread: each
// wait is a poll() bounded by a deadline and woken by wakeFd (an eventfd that
// stop() writes; -1 for none), after which it throws DbUnavailable. Batches
// go out in pipeline mode, one Sync each: one round trip, one implicit
// transaction.
class PgConnection {
public:
    using Clock = std::chrono::steady_clock;

    // Connects within timeout; throws DbUnavailable.
    static std::unique_ptr<PgConnection> open(const std::string& uri, Clock::duration timeout,
                                              int wakeFd);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // For the blocking calls of start-up, before start().
    pg_conn* get() const { return conn_; }
    // The connection is no good after a failed exchange: made again.
    bool broken() const { return broken_; }

    // Prepares every statement and reads the server's clock, in one round trip.
    void start(Clock::time_point deadline, int wakeFd);

    // Runs calls in one implicit transaction, committed by the Sync at its
    // end; the server fails it when it runs its end after deadline. Throws
    // DbError (see PgFailure.h); DbOutcomeUnknown when the Sync went out and
    // its answer was not seen.
    std::vector<SqlResult> transaction(const std::vector<SqlCall>& calls,
                                       Clock::time_point deadline, int wakeFd);

private:
    explicit PgConnection(pg_conn* conn) : conn_(conn) {}

    void connect(Clock::duration timeout, int wakeFd);
    [[noreturn]] void fail(const std::string& message);
    void check(int ok, const char* what);
    void send(const std::string& name, const std::vector<SqlParam>& params);
    PgResultPtr next(Clock::time_point deadline, int wakeFd);
    std::vector<SqlResult> exchange(int count, Clock::time_point deadline, int wakeFd);
    std::vector<SqlResult> exchangeOrThrow(int count, Clock::time_point deadline, int wakeFd);
    SqlResult readResult(Clock::time_point deadline, int wakeFd, std::optional<Failure>& failure);
    void readSync(Clock::time_point deadline, int wakeFd);
    void flushWithSync(Clock::time_point deadline, int wakeFd);

    pg_conn* conn_;
    bool broken_ = false;
    // The Sync that commits the exchange has gone out and its outcome is not known yet.
    bool committing_ = false;
    // The server's clock less ours, in ms, measured at start().
    std::int64_t offsetMs_ = 0;
};

} // namespace scores
