// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/StorageBatcher.h"

#include "common/EpochMs.h"

#include <algorithm>
#include <iostream>
#include <mutex>

namespace scores {

void SubmissionWork::start(Storage& storage, Storage::Batch jobs,
                           Storage::Clock::time_point deadline, Storage::RecordDone done) {
    // The time is taken when the batch starts, so all its submissions share one timestamp,
    // whenever each of them came in.
    storage.recordAsync(std::move(jobs), common::epochMs(), deadline, std::move(done));
}

void ReplayWork::start(Storage& storage, Storage::Uploads jobs, Storage::Clock::time_point deadline,
                       Storage::ReplaysDone done) {
    storage.storeReplaysAsync(std::move(jobs), common::epochMs(), deadline, std::move(done));
}

namespace {

// Reads each distinct job once, all at a time (readOne(job, deadline,
// callback), which may call back on any thread, before it returns or
// later), and gives done every value, or the first failure.
template <class Work, class ReadOne>
void readEach(const std::vector<typename Work::Job>& jobs, Storage::Clock::time_point deadline,
              typename Work::Done done, ReadOne readOne) {
    using Value = typename Work::Result;
    // Each callback holds a shared_ptr to this, which keeps it alive after readEach() returns and
    // until the last read is back. The mutex is needed because callbacks may come on different
    // threads.
    struct Gather {
        std::mutex mutex;
        typename Work::Results reads;
        std::size_t left = 0;
        bool failed = false;
        typename Work::Done done;
    };
    auto gather = std::make_shared<Gather>();
    std::vector<typename Work::Job> distinct;
    for (const auto& job : jobs) {
        const auto found = std::find(distinct.begin(), distinct.end(), job);
        // Records which value answers this job; for a new job that is the index it is about to
        // get. Jobs A, B, A give of = 0, 1, 0 and two reads.
        gather->reads.of.push_back(static_cast<std::size_t>(found - distinct.begin()));
        if (found == distinct.end()) {
            distinct.push_back(job);
        }
    }
    // Everything the callbacks use is set before the first read, since a read may call back before
    // readOne returns. Counting left up inside the loop would let the first such callback reach
    // zero and finish early.
    gather->reads.values.resize(distinct.size());
    gather->left = distinct.size();
    gather->done = std::move(done);
    // done is called from these callbacks alone, so jobs must hold at least one entry.
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        readOne(distinct[i], deadline, [gather, i](Value value, std::exception_ptr error) {
            std::unique_lock lock(gather->mutex);
            // A failure has already been reported, so later results are dropped and done is not
            // called twice.
            if (gather->failed) {
                return;
            }
            gather->failed = error != nullptr;
            if (!error) {
                gather->reads.values[i] = std::move(value);
            }
            // The first error ends the whole batch without waiting for the other reads; otherwise
            // the last success does. With three reads of which the second fails, done gets the
            // error then, and the third returns above.
            if (error || --gather->left == 0) {
                // done runs outside the lock, so it does not hold up callbacks on other threads.
                // Moving the reads out is sound because by then every read has delivered its
                // value.
                lock.unlock();
                gather->done(error ? typename Work::Results{} : std::move(gather->reads), error);
            }
        });
    }
}

} // namespace

void BoardWork::start(Storage& storage, const std::shared_ptr<const std::vector<Job>>& jobs,
                      Storage::Clock::time_point deadline, Done done) {
    // The reference to storage is used only while readEach() runs, as it starts all reads before
    // it returns. Requests for equal queries share one read.
    readEach<BoardWork>(*jobs, deadline, std::move(done),
                        [&storage](BoardQuery query, auto until, Storage::BoardDone one) {
                            storage.leaderboardAsync(query, until, std::move(one));
                        });
}

void DownloadWork::start(Storage& storage, const std::shared_ptr<const std::vector<Job>>& jobs,
                         Storage::Clock::time_point deadline, Done done) {
    readEach<DownloadWork>(*jobs, deadline, std::move(done),
                           [&storage](std::string digest, auto until, Storage::ReplayDone one) {
                               storage.replayAsync(std::move(digest), until, std::move(one));
                           });
}

// The batchers are handed *log_, so log_ must be declared before them in the class: members are
// initialised in the order of declaration.
StorageBatcher::StorageBatcher(boost::asio::io_context& io, Storage& storage)
    : log_(std::make_unique<RepeatLog>(std::cerr)),
      submissions_(io, storage, *log_, [this] { settle(); }),
      boards_(io, storage, *log_, [this] { settle(); }),
      replays_(io, storage, *log_, [this] { settle(); }),
      downloads_(io, storage, *log_, [this] { settle(); }), expiry_(io) {}

StorageBatcher::~StorageBatcher() = default;

void StorageBatcher::record(SubmissionRequest request, unsigned version, Submissions::Finish finish,
                            Reply reply) {
    submissions_.add(std::move(request), version, std::move(finish), std::move(reply));
    // Armed after add(), so that the new request is counted among the unanswered ones.
    armExpiry();
}

void StorageBatcher::readBoard(BoardQuery query, unsigned version, Boards::Finish finish,
                               Reply reply) {
    boards_.add(query, version, std::move(finish), std::move(reply));
    armExpiry();
}

void StorageBatcher::storeReplay(ReplayUpload upload, unsigned version, Replays::Finish finish,
                                 Reply reply) {
    replays_.add(std::move(upload), version, std::move(finish), std::move(reply));
    armExpiry();
}

void StorageBatcher::readReplay(std::string digest, unsigned version, Downloads::Finish finish,
                                Reply reply) {
    downloads_.add(std::move(digest), version, std::move(finish), std::move(reply));
    armExpiry();
}

// All four kinds must be in the sum: settle() cancels the timer at zero, and a kind left out could
// lose its expiry while requests still wait.
std::size_t StorageBatcher::unanswered() const {
    return submissions_.unanswered() + boards_.unanswered() + replays_.unanswered() +
           downloads_.unanswered();
}

// One timer serves all four batchers and is set for the oldest unanswered request of any kind.
void StorageBatcher::armExpiry() {
    const auto first = std::min({submissions_.oldestUnanswered(), boards_.oldestUnanswered(),
                                 replays_.oldestUnanswered(), downloads_.oldestUnanswered()});
    // max() means that nothing is waiting; adding ReplyBound to it would overflow.
    if (first == Clock::time_point::max()) {
        return;
    }
    const auto due = first + ReplyBound;
    // Firing too early does no harm. If the timer stands at 5 and the oldest request is now due at
    // 8, it fires at 5 and expire() arms it for 8.
    if (expiryArmed_ && expiry_.expiry() <= due) {
        return; // armed for an earlier or the same time
    }
    expiryArmed_ = true;
    // Setting a new time cancels a pending wait, whose handler then gets an error and leaves
    // expiryArmed_ to the new wait.
    expiry_.expires_at(due);
    expiry_.async_wait([this](boost::system::error_code error) {
        if (!error) {
            // Cleared before expire(), which arms the timer again at its end. Were it still set,
            // the time just passed would count as an earlier one and no new wait would start.
            expiryArmed_ = false;
            expire();
        }
    });
}

// Once every request is answered the timer goes, so that a stopping server's
// loop has no work left waiting for it.
void StorageBatcher::settle() {
    if (expiryArmed_ && unanswered() == 0) {
        expiryArmed_ = false;
        expiry_.cancel();
    }
}

void StorageBatcher::expire() {
    const auto now = Clock::now();
    submissions_.expire(now);
    boards_.expire(now);
    replays_.expire(now);
    downloads_.expire(now);
    armExpiry();
}

} // namespace scores
