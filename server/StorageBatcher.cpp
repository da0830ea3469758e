// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/StorageBatcher.h"

#include "common/EpochMs.h"
#include "server/LeaderboardPage.h"

#include <boost/asio/post.hpp>
#include <iostream>
#include <mutex>

namespace scores {

namespace {

// A handler must not leave the loop by an exception: it would skip the
// replies after it.
template <class Step> void logIfThrows(const char* what, Step&& step) {
    try {
        step();
    } catch (const std::exception& error) {
        std::cerr << "skarrow-scores: " << what << ": " << error.what() << std::endl;
    } catch (...) {
        std::cerr << "skarrow-scores: " << what << ": an unknown exception" << std::endl;
    }
}

} // namespace

// Lets the storage's thread hand results to the loop for as long as the
// batcher lives, and not after.
struct StorageBatcher::Guard {
    std::mutex mutex;
    StorageBatcher* self = nullptr;
    boost::asio::io_context* io = nullptr;

    template <class Handler> void post(Handler handler) {
        const std::lock_guard lock(mutex);
        if (io == nullptr) {
            return;
        }
        boost::asio::post(*io, [this, handler = std::move(handler)]() mutable {
            StorageBatcher* target = nullptr;
            {
                const std::lock_guard lock(mutex);
                target = self;
            }
            if (target != nullptr) {
                handler(*target);
            }
        });
    }
};

StorageBatcher::StorageBatcher(boost::asio::io_context& io, Router& page)
    : io_(io), page_(page), retry_(io), expiry_(io), guard_(std::make_shared<Guard>()) {
    guard_->self = this;
    guard_->io = &io;
}

StorageBatcher::~StorageBatcher() {
    const std::lock_guard lock(guard_->mutex);
    guard_->self = nullptr;
    guard_->io = nullptr;
}

void StorageBatcher::handle(const Request& request, const boost::asio::ip::address& client,
                            Reply reply) {
    auto prepared = page_.prepare(request, clientKey(client));
    if (auto* response = std::get_if<Response>(&prepared)) {
        reply(std::move(*response));
        return;
    }
    const auto now = Clock::now();
    if (auto* board = std::get_if<PendingBoard>(&prepared)) {
        boardsWaiting_.push_back({*board, std::move(reply), now});
        if (!boardsDue_ && boardsInFlight_.empty()) {
            boardsDue_ = true;
            boost::asio::post(io_, [this] { readBoards(); });
        }
    } else {
        waiting_.push_back(
            {std::move(std::get<PendingSubmission>(prepared)), std::move(reply), now});
        scheduleFlush();
    }
    armExpiry();
}

std::size_t StorageBatcher::unanswered() const {
    std::size_t count = waiting_.size() + boardsWaiting_.size() + boardsInFlight_.size();
    for (const auto& waiter : inFlight_) {
        count += waiter.answered ? 0 : 1;
    }
    return count;
}

void StorageBatcher::scheduleFlush() {
    if (!flushDue_ && inFlight_.empty() && !waiting_.empty()) {
        flushDue_ = true;
        // Runs after the handlers that are already due, so it collects their submissions too.
        boost::asio::post(io_, [this] { flush(); });
    }
}

StorageBatcher::Clock::time_point StorageBatcher::oldest(const std::vector<Waiter>& waiters) const {
    auto first = Clock::time_point::max();
    for (const auto& waiter : waiters) {
        first = std::min(first, waiter.arrived);
    }
    return first;
}

void StorageBatcher::flush() {
    flushDue_ = false;
    if (!inFlight_.empty() || waiting_.empty()) {
        return;
    }
    inFlight_ = std::move(waiting_);
    waiting_.clear();
    ++batchGeneration_;
    batchDeadline_ = oldest(inFlight_) + DbBound;
    send();
}

void StorageBatcher::send() {
    std::vector<SubmissionRequest> batch;
    for (const auto& waiter : inFlight_) {
        batch.push_back(waiter.submission.request);
    }
    const std::uint64_t generation = batchGeneration_;
    auto guard = guard_;
    withStorage_ = true;
    try {
        page_.storage().recordAsync(
            std::move(batch), common::epochMs(), batchDeadline_,
            [guard, generation](std::vector<RecordOutcome> outcomes, std::exception_ptr error) {
                guard->post([generation, outcomes = std::move(outcomes),
                             error](StorageBatcher& self) mutable {
                    self.onRecorded(generation, std::move(outcomes), error);
                });
            });
    } catch (...) {
        // The storage failed to take the batch: it fails alone.
        onRecorded(generation, {}, std::current_exception());
    }
}

void StorageBatcher::onRecorded(std::uint64_t generation, std::vector<RecordOutcome> outcomes,
                                std::exception_ptr error) {
    if (generation != batchGeneration_ || inFlight_.empty()) {
        return; // answered already, by the expiry
    }
    withStorage_ = false;
    std::vector<const PendingSubmission*> pending;
    for (const auto& waiter : inFlight_) {
        pending.push_back(&waiter.submission);
    }
    std::vector<Response> responses;
    bool retrying = false;
    // Whatever fails here (not only a DbError) fails this batch alone: its
    // replies without a response get a 500, and the next batch starts afresh.
    logIfThrows("a batch's replies failed", [&] {
        if (error) {
            bool busy = false;
            try {
                std::rethrow_exception(error);
            } catch (const DbBusy&) {
                busy = true;
            } catch (...) {
            }
            if (busy && Clock::now() + RetryDelay < batchDeadline_) {
                retry_.expires_after(RetryDelay);
                retry_.async_wait([this, generation](boost::system::error_code waitError) {
                    if (!waitError && generation == batchGeneration_ && !inFlight_.empty()) {
                        send();
                    }
                });
                retrying = true;
                return;
            }
            responses = page_.failed(pending, error);
        } else if (outcomes.size() != pending.size()) {
            responses = page_.failed(
                pending, std::make_exception_ptr(DbError("the storage answered " +
                                                         std::to_string(outcomes.size()) + " of " +
                                                         std::to_string(pending.size()))));
        } else {
            responses = page_.replies(pending, outcomes);
        }
    });
    if (!retrying) {
        finishBatch(std::move(responses));
    }
}

void StorageBatcher::finishBatch(std::vector<Response> responses) {
    auto batch = std::move(inFlight_);
    inFlight_.clear();
    ++batchGeneration_;
    // A storage on a thread of its own gets what waited before these replies
    // are written, and works on it meanwhile; one on the loop's thread would
    // only hold them up.
    if (page_.storage().ownThread()) {
        flush();
    }
    for (std::size_t i = 0; i < batch.size(); ++i) {
        if (batch[i].answered) {
            continue;
        }
        logIfThrows("a reply failed", [&] {
            batch[i].reply(i < responses.size()
                               ? std::move(responses[i])
                               : Router::refusal(http::status::internal_server_error,
                                                 "The score database failed; please try "
                                                 "again later",
                                                 batch[i].submission.version, false));
        });
    }
    scheduleFlush();
    settle();
}

void StorageBatcher::readBoards() {
    boardsDue_ = false;
    if (!boardsInFlight_.empty() || boardsWaiting_.empty()) {
        return;
    }
    boardsInFlight_ = std::move(boardsWaiting_);
    boardsWaiting_.clear();
    auto first = Clock::time_point::max();
    for (const auto& waiter : boardsInFlight_) {
        first = std::min(first, waiter.arrived);
    }
    const std::uint64_t generation = ++boardGeneration_;
    auto guard = guard_;
    try {
        page_.storage().leaderboardAsync(
            LeaderboardSize, first + DbBound,
            [guard, generation](Leaderboard board, std::exception_ptr error) {
                guard->post(
                    [generation, board = std::move(board), error](StorageBatcher& self) mutable {
                        self.onBoard(generation, std::move(board), error);
                    });
            });
    } catch (...) {
        onBoard(generation, {}, std::current_exception());
    }
}

void StorageBatcher::onBoard(std::uint64_t generation, Leaderboard board,
                             std::exception_ptr error) {
    if (generation != boardGeneration_ || boardsInFlight_.empty()) {
        return;
    }
    auto waiters = std::move(boardsInFlight_);
    boardsInFlight_.clear();
    ++boardGeneration_;
    for (auto& waiter : waiters) {
        logIfThrows("a leaderboard reply failed", [&] {
            waiter.reply(error ? page_.failed(waiter.board, error)
                               : page_.board(waiter.board, board));
        });
    }
    if (!boardsWaiting_.empty() && !boardsDue_) {
        boardsDue_ = true;
        boost::asio::post(io_, [this] { readBoards(); });
    }
    settle();
}

void StorageBatcher::armExpiry() {
    auto first = std::min(oldest(waiting_), Clock::time_point::max());
    for (const auto& waiter : inFlight_) {
        if (!waiter.answered) {
            first = std::min(first, waiter.arrived);
        }
    }
    for (const auto* list : {&boardsWaiting_, &boardsInFlight_}) {
        for (const auto& waiter : *list) {
            first = std::min(first, waiter.arrived);
        }
    }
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
    auto late = [&](Clock::time_point arrived) { return arrived + ReplyBound <= now; };
    const std::string noAnswer =
        "no answer from the score database within " + std::to_string(ReplyBound.count()) + " ms";
    const auto unavailable = std::make_exception_ptr(DbUnavailable(noAnswer));
    // A batch with the storage may still commit; one waiting to be sent again will not.
    const auto inFlightError =
        withStorage_ ? std::make_exception_ptr(DbOutcomeUnknown(noAnswer)) : unavailable;
    bool anyLeft = false;
    for (auto& waiter : inFlight_) {
        if (!waiter.answered && late(waiter.arrived)) {
            waiter.answered = true;
            logIfThrows("a reply failed", [&] {
                waiter.reply(std::move(page_.failed({&waiter.submission}, inFlightError).front()));
            });
        }
        anyLeft = anyLeft || !waiter.answered;
    }
    if (!inFlight_.empty() && !anyLeft) {
        // Whatever the storage says later is ignored; the next batch may go.
        inFlight_.clear();
        ++batchGeneration_;
        retry_.cancel();
    }
    std::vector<Waiter> keep;
    for (auto& waiter : waiting_) {
        if (late(waiter.arrived)) {
            logIfThrows("a reply failed", [&] {
                waiter.reply(std::move(page_.failed({&waiter.submission}, unavailable).front()));
            });
        } else {
            keep.push_back(std::move(waiter));
        }
    }
    waiting_ = std::move(keep);
    for (auto* list : {&boardsWaiting_, &boardsInFlight_}) {
        std::vector<BoardWaiter> keepBoards;
        for (auto& waiter : *list) {
            if (late(waiter.arrived)) {
                logIfThrows("a reply failed",
                            [&] { waiter.reply(page_.failed(waiter.board, unavailable)); });
            } else {
                keepBoards.push_back(std::move(waiter));
            }
        }
        *list = std::move(keepBoards);
    }
    if (boardsInFlight_.empty()) {
        ++boardGeneration_;
        if (!boardsWaiting_.empty() && !boardsDue_) {
            boardsDue_ = true;
            boost::asio::post(io_, [this] { readBoards(); });
        }
    }
    scheduleFlush();
    armExpiry();
}

} // namespace scores
