// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/Router.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace scores {

// Puts the Router on the event loop, which never waits for the database:
// what needs it goes to the Storage asynchronously and is answered when the
// result comes back to the loop.
//
// Submissions that arrive while a batch is with the storage wait and go
// together as the next batch, in one transaction: each reply still waits for
// its own commit, but concurrent players share its cost. A storage on a
// thread of its own gets the next batch as soon as the last one's result is
// in, before the last one's replies are written. Leaderboard reads waiting
// at once share one read.
//
// Every request handed to handle() is answered within ReplyBound of its
// arrival, whatever the database does: committed (200), refused by the
// database's rules, or 503 with Retry-After when the database is busy or
// cannot be reached, or did not answer within DbBound (the storage then never
// commits it). While a lock held by another connection makes a batch busy,
// it is tried again on a timer, within the same bound. Any failure fails its
// batch alone; the next batch starts afresh.
class StorageBatcher {
public:
    using Reply = std::function<void(Response)>;
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds RetryDelay{5};
    // What the database is given of a request's time; the rest is for the
    // result to come back.
    static constexpr std::chrono::milliseconds DbBound{4500};
    static constexpr std::chrono::milliseconds ReplyBound{5000};

    StorageBatcher(boost::asio::io_context& io, Router& page);
    ~StorageBatcher();
    StorageBatcher(const StorageBatcher&) = delete;
    StorageBatcher& operator=(const StorageBatcher&) = delete;

    // Answers request from client through reply, on the loop: at once, or
    // once the database has answered (within ReplyBound).
    void handle(const Request& request, const boost::asio::ip::address& client, Reply reply);

    // Requests handed over and not yet answered.
    std::size_t unanswered() const;

private:
    struct Waiter {
        PendingSubmission submission;
        Reply reply;
        Clock::time_point arrived;
        bool answered = false;
    };
    struct BoardWaiter {
        PendingBoard board;
        Reply reply;
        Clock::time_point arrived;
    };
    struct Guard;

    void scheduleFlush();
    void flush();
    void send();
    void onRecorded(std::uint64_t generation, std::vector<RecordOutcome> outcomes,
                    std::exception_ptr error);
    void finishBatch(std::vector<Response> responses);
    void readBoards();
    void onBoard(std::uint64_t generation, Leaderboard board, std::exception_ptr error);
    void armExpiry();
    void settle();
    void expire();
    Clock::time_point oldest(const std::vector<Waiter>& waiters) const;

    boost::asio::io_context& io_;
    Router& page_;
    boost::asio::steady_timer retry_;
    boost::asio::steady_timer expiry_;
    std::shared_ptr<Guard> guard_;
    bool flushDue_ = false;
    bool boardsDue_ = false;
    bool expiryArmed_ = false;
    std::vector<Waiter> waiting_;
    std::vector<Waiter> inFlight_;
    std::uint64_t batchGeneration_ = 0;
    // The batch in flight is with the storage, rather than waiting to be sent again.
    bool withStorage_ = false;
    Clock::time_point batchDeadline_{};
    std::vector<BoardWaiter> boardsWaiting_;
    std::vector<BoardWaiter> boardsInFlight_;
    std::uint64_t boardGeneration_ = 0;
};

} // namespace scores
