// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/Storage.h"

#include <memory>
#include <string>

namespace scores {

class PgWorker;

// The score database on a PostgreSQL server, for several identical server
// processes behind a load balancer: nothing about players, ranks or sessions
// is kept in the process, so any process answers any request alike.
//
// The connection lives on a thread of its own, and every result comes back
// through the done callback; the event loop never waits for PostgreSQL. (A
// thread rather than libpq's asynchronous calls on the loop: libpq resolves a
// host name inside PQconnectStart, blocking, and a thread keeps that and any
// other blocking part of libpq off the loop, at the cost of one hand-over per
// batch.) On that thread the connection is driven without blocking, with
// poll() and a deadline, in pipeline mode: a batch's statements go out
// together with one Sync and come back in one round trip, as one implicit
// transaction. Every wait is bounded:
//   - connecting: PgWorker::ConnectTimeout (and connect_timeout, keepalives and
//     tcp_user_timeout for a dead peer, unless the URI sets its own);
//   - a batch: the deadline the caller gives. The last statement of the batch
//     fails it when the server runs it after that deadline (in the server's
//     clock, measured at connection), so a batch that a stalled server
//     resumes late is rolled back, never committed behind a 503;
//   - when a batch times out or the connection breaks, the connection is
//     dropped and made again on this thread with backoff (PgWorker's
//     ReconnectFirst doubling to ReconnectMost); meanwhile every call fails
//     at once with DbUnavailable.
// The parts: PgConnection (connecting, the pipelined exchange), PgResult
// (a result's rows), PgFailure (SQLSTATE to DbError) and PgWorker (the
// thread, up, down or stopping).
class PgStorage : public Storage {
public:
    // uri: a libpq connection URI (postgresql://...) or key=value string. Connects, and creates or
    // brings the tables up to date under an advisory lock, so that processes
    // starting together migrate once. Throws DbError.
    explicit PgStorage(const std::string& uri, StorageLimits limits = {});
    ~PgStorage() override;
    PgStorage(const PgStorage&) = delete;
    PgStorage& operator=(const PgStorage&) = delete;

    // A batch that meets another process's transaction in a deadlock is run
    // again, a few times. DbBusy (nothing stored) when a row it needs stays
    // locked by another connection for 250 ms.
    void recordAsync(Batch batch, std::int64_t unixMs, Clock::time_point deadline,
                     RecordDone done) override;
    void leaderboardAsync(BoardQuery query, Clock::time_point deadline, BoardDone done) override;
    void storeReplaysAsync(Uploads uploads, std::int64_t unixMs, Clock::time_point deadline,
                           ReplaysDone done) override;
    void replayAsync(std::string digest, Clock::time_point deadline, ReplayDone done) override;
    void stop() override;
    bool ownThread() const override { return true; }

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<PgWorker> worker_;
};

} // namespace scores
