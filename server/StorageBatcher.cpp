// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/StorageBatcher.h"

#include "common/EpochMs.h"
#include "server/LeaderboardPage.h"

#include <iostream>

namespace scores {

void SubmissionWork::start(Storage& storage, Storage::Batch jobs,
                           Storage::Clock::time_point deadline, Storage::RecordDone done) {
    storage.recordAsync(std::move(jobs), common::epochMs(), deadline, std::move(done));
}

void BoardWork::start(Storage& storage, const std::shared_ptr<const std::vector<Job>>&,
                      Storage::Clock::time_point deadline, Storage::BoardDone done) {
    storage.leaderboardAsync(LeaderboardSize, deadline, std::move(done));
}

StorageBatcher::StorageBatcher(boost::asio::io_context& io, Storage& storage)
    : log_(std::make_unique<RepeatLog>(std::cerr)),
      submissions_(io, storage, *log_, [this] { settle(); }),
      boards_(io, storage, *log_, [this] { settle(); }), expiry_(io) {}

StorageBatcher::~StorageBatcher() = default;

void StorageBatcher::record(SubmissionRequest request, unsigned version, Submissions::Finish finish,
                            Reply reply) {
    submissions_.add(std::move(request), version, std::move(finish), std::move(reply));
    armExpiry();
}

void StorageBatcher::readBoard(unsigned version, Boards::Finish finish, Reply reply) {
    boards_.add({}, version, std::move(finish), std::move(reply));
    armExpiry();
}

std::size_t StorageBatcher::unanswered() const {
    return submissions_.unanswered() + boards_.unanswered();
}

void StorageBatcher::armExpiry() {
    const auto first = std::min(submissions_.oldestUnanswered(), boards_.oldestUnanswered());
    if (first == Clock::time_point::max()) {
        return;
    }
    const auto due = first + ReplyBound;
    if (expiryArmed_ && expiry_.expiry() <= due) {
        return; // armed for an earlier or the same time
    }
    expiryArmed_ = true;
    expiry_.expires_at(due);
    expiry_.async_wait([this](boost::system::error_code error) {
        if (!error) {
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
    armExpiry();
}

} // namespace scores
