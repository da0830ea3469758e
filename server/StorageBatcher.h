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
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace scores {

// Writes for one transaction, one result each.
template <class JobType, class ResultType> struct WriteWork {
    using Job = JobType;
    using Result = ResultType;
    using Results = std::vector<ResultType>;
    static constexpr bool LogsBatch = true;
    static constexpr bool Writes = true;
    static std::size_t answered(const Results& results, std::size_t) { return results.size(); }
    static const Result& resultFor(const Results& results, std::size_t i) { return results[i]; }
};

struct SubmissionWork : WriteWork<SubmissionRequest, RecordOutcome> {
    static constexpr const char* Lost = "submission(s) not stored";
    static void start(Storage& storage, Storage::Batch jobs, Storage::Clock::time_point deadline,
                      Storage::RecordDone done);
};

struct ReplayWork : WriteWork<ReplayUpload, ReplayOutcome> {
    static constexpr const char* Lost = "replay(s) not stored";
    static void start(Storage& storage, Storage::Uploads jobs, Storage::Clock::time_point deadline,
                      Storage::ReplaysDone done);
};

// What reads waiting together get: one read per distinct job, shared by the
// requests that asked alike.
template <class Value> struct SharedReads {
    std::vector<Value> values;   // one per distinct job
    std::vector<std::size_t> of; // per request, the index of its value
};

template <class Value> struct SharedReadWork {
    using Result = Value;
    using Results = SharedReads<Value>;
    using Done = std::function<void(Results, std::exception_ptr)>;
    static constexpr bool LogsBatch = false;
    static constexpr bool Writes = false;
    static std::size_t answered(const Results& results, std::size_t) { return results.of.size(); }
    static const Result& resultFor(const Results& results, std::size_t i) {
        return results.values[results.of[i]];
    }
};

// Leaderboard reads; those of one query share a read.
struct BoardWork : SharedReadWork<Leaderboard> {
    using Job = BoardQuery;
    static constexpr const char* Lost = "leaderboard not read";
    static void start(Storage& storage, const std::shared_ptr<const std::vector<Job>>& jobs,
                      Storage::Clock::time_point deadline, Done done);
};

// Stored replays read by digest; those of one digest share a read.
struct DownloadWork : SharedReadWork<std::optional<StoredReplay>> {
    using Job = std::string;
    static constexpr const char* Lost = "replay not read";
    static void start(Storage& storage, const std::shared_ptr<const std::vector<Job>>& jobs,
                      Storage::Clock::time_point deadline, Done done);
};

// Batches what goes to the Storage, on the event loop, which never waits for
// the database: submissions that arrive while a batch is with the storage go
// together as the next batch, in one transaction (replays likewise), and
// reads that wait at once share one read per distinct query. Each reply
// still waits for its own commit, but concurrent players share its cost. A
// storage on a thread of its own gets the next batch as soon as the last
// one's result is in, before the last one's replies are written.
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
    using Replays = StoragePipeline<ReplayWork>;
    using Downloads = StoragePipeline<DownloadWork>;

    StorageBatcher(boost::asio::io_context& io, Storage& storage);
    ~StorageBatcher();
    StorageBatcher(const StorageBatcher&) = delete;
    StorageBatcher& operator=(const StorageBatcher&) = delete;

    // Stores a checked submission; reply gets finish's response once it is
    // committed, or the failure's. version: the request's HTTP version.
    void record(SubmissionRequest request, unsigned version, Submissions::Finish finish,
                Reply reply);
    // Reads the leaderboard, likewise.
    void readBoard(BoardQuery query, unsigned version, Boards::Finish finish, Reply reply);
    // Stores a verified replay, likewise.
    void storeReplay(ReplayUpload upload, unsigned version, Replays::Finish finish, Reply reply);
    // Reads the stored replay with a digest, likewise.
    void readReplay(std::string digest, unsigned version, Downloads::Finish finish, Reply reply);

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
    Replays replays_;
    Downloads downloads_;
    boost::asio::steady_timer expiry_;
    bool expiryArmed_ = false;
};

} // namespace scores
