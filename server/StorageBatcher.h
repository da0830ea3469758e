// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/DbLog.h"
#include "server/Replies.h"
#include "server/Storage.h"
#include "server/StoragePipeline.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstddef>
#include <memory>

namespace scores {

// Submissions for one transaction.
struct SubmissionWork {
    using Job = SubmissionRequest;
    using Result = RecordOutcome;
    using Results = std::vector<RecordOutcome>;
    static constexpr const char* Lost = "submission(s) not stored";
    static constexpr bool LogsBatch = true;
    static constexpr bool Writes = true;
    static void start(Storage& storage, Storage::Batch jobs, Storage::Clock::time_point deadline,
                      Storage::RecordDone done);
    static std::size_t answered(const Results& results, std::size_t) { return results.size(); }
    static const Result& resultFor(const Results& results, std::size_t i) { return results[i]; }
};

// Leaderboard reads, which one read answers together.
struct BoardWork {
    struct Job {};
    using Result = Leaderboard;
    using Results = Leaderboard;
    static constexpr const char* Lost = "leaderboard not read";
    static constexpr bool LogsBatch = false;
    static constexpr bool Writes = false;
    static void start(Storage& storage, const std::shared_ptr<const std::vector<Job>>&,
                      Storage::Clock::time_point deadline, Storage::BoardDone done);
    static std::size_t answered(const Results&, std::size_t asked) { return asked; }
    static const Result& resultFor(const Results& results, std::size_t) { return results; }
};

// Batches what goes to the Storage, on the event loop, which never waits for
// the database: submissions that arrive while a batch is with the storage go
// together as the next batch, in one transaction, and leaderboard reads that
// wait at once share one read. Each reply still waits for its own commit, but
// concurrent players share its cost. A storage on a thread of its own gets
// the next batch as soon as the last one's result is in, before the last
// one's replies are written.
//
// Every request handed over is answered within ReplyBound of its arrival,
// whatever the database does: committed (200), refused by the database's
// rules, or 503 with Retry-After when the database is busy or cannot be
// reached, or did not answer within DbBound (the storage then never commits
// it). While a lock held by another connection makes a batch busy, it is
// tried again on a timer, within the same bound. Any failure fails its batch
// alone; the next batch starts afresh.
class StorageBatcher : public BatchBounds {
public:
    using Submissions = StoragePipeline<SubmissionWork>;
    using Boards = StoragePipeline<BoardWork>;

    StorageBatcher(boost::asio::io_context& io, Storage& storage);
    ~StorageBatcher();
    StorageBatcher(const StorageBatcher&) = delete;
    StorageBatcher& operator=(const StorageBatcher&) = delete;

    // Stores a checked submission; reply gets finish's response once it is
    // committed, or the failure's. version: the request's HTTP version.
    void record(SubmissionRequest request, unsigned version, Submissions::Finish finish,
                Reply reply);
    // Reads the leaderboard, likewise.
    void readBoard(unsigned version, Boards::Finish finish, Reply reply);

    // Requests handed over and not yet answered.
    std::size_t unanswered() const;

private:
    void armExpiry();
    void settle();
    void expire();

    // Before the pipelines, which log to it.
    std::unique_ptr<RepeatLog> log_;
    Submissions submissions_;
    Boards boards_;
    boost::asio::steady_timer expiry_;
    bool expiryArmed_ = false;
};

} // namespace scores
