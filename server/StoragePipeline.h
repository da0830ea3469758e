// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/DbError.h"
#include "server/DbLog.h"
#include "server/Replies.h"
#include "server/Storage.h"
#include "server/StorageFailure.h"

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace scores {

// The time a request handed to the storage is given.
struct BatchBounds {
    using Clock = std::chrono::steady_clock;
    // Between two tries of a batch that found the database busy.
    static constexpr std::chrono::milliseconds RetryDelay{5};
    // What the database is given of a request's time; the rest is for the
    // result to come back.
    static constexpr std::chrono::milliseconds DbBound{4500};
    static constexpr std::chrono::milliseconds ReplyBound{5000};
};

// Runs step on the loop: an exception that left it would skip the replies
// after it, so it is logged instead.
template <class Step> void logIfThrows(const char* what, Step&& step) {
    try {
        step();
    } catch (const std::exception& error) {
        std::cerr << "skarrow-scores: " << what << ": " << error.what() << std::endl;
    } catch (...) {
        std::cerr << "skarrow-scores: " << what << ": an unknown exception" << std::endl;
    }
}

// Lets the storage's thread hand results to the loop for as long as target
// lives, and not after.
template <class Target> class LoopGuard {
public:
    LoopGuard(boost::asio::io_context& io, Target& target) : io_(&io), target_(&target) {}

    void detach() {
        const std::lock_guard lock(mutex_);
        io_ = nullptr;
        target_ = nullptr;
    }

    template <class Handler> void post(Handler handler) {
        const std::lock_guard lock(mutex_);
        if (io_ == nullptr) {
            return;
        }
        boost::asio::post(*io_, [this, handler = std::move(handler)]() mutable {
            Target* target = nullptr;
            {
                const std::lock_guard lock(mutex_);
                target = target_;
            }
            if (target != nullptr) {
                handler(*target);
            }
        });
    }

private:
    std::mutex mutex_;
    boost::asio::io_context* io_;
    Target* target_;
};

// One kind of request that the storage answers in batches, on the event
// loop: requests wait in a queue while a batch is with the storage, then go
// together as the next batch; each is answered from the batch's result. Work
// says what goes to the storage and how its result is read:
//   Job, Result, Results: what one request gives the storage, what it gets
//     back, and what a batch gets back;
//   start(Storage&, jobs, deadline, done): hands a batch over;
//   answered(results, asked): how many requests results answer;
//   resultFor(results, i): request i's result;
//   Lost: what the log says of the requests a failure leaves unanswered;
//   LogsBatch: a failure is logged once per batch (else once per request);
//   Writes: a batch whose answer is late may have been stored.
//
// Every request is answered within ReplyBound of its arrival, whatever the
// storage does (expire()). A batch that finds the database busy is tried
// again after RetryDelay, within DbBound of its oldest request; any other
// failure fails its batch alone, and the next batch starts afresh.
template <class Work> class StoragePipeline : BatchBounds {
public:
    using Job = typename Work::Job;
    using Result = typename Work::Result;
    using Results = typename Work::Results;
    // The reply to one request once the storage has answered it.
    using Finish = std::function<Response(const Job&, const Result&)>;

    // answered is called after a batch's replies have gone.
    StoragePipeline(boost::asio::io_context& io, Storage& storage, RepeatLog& log,
                    std::function<void()> answered)
        : io_(io), storage_(storage), log_(log), answered_(std::move(answered)), retry_(io),
          guard_(std::make_shared<LoopGuard<StoragePipeline>>(io, *this)) {}
    ~StoragePipeline() { guard_->detach(); }
    StoragePipeline(const StoragePipeline&) = delete;
    StoragePipeline& operator=(const StoragePipeline&) = delete;

    // Queues job; reply gets finish's response, or the failure's (in the
    // request's HTTP version) when the storage fails it.
    void add(Job job, unsigned version, Finish finish, Reply reply) {
        jobsWaiting_.push_back(std::move(job));
        waiting_.push_back({std::move(finish), std::move(reply), version, Clock::now()});
        schedule();
    }

    // Requests handed over and not yet answered, and when the first of them came.
    std::size_t unanswered() const {
        return waiting_.size() + (inFlight_
                                      ? static_cast<std::size_t>(std::count_if(
                                            inFlight_->waiters.begin(), inFlight_->waiters.end(),
                                            [](const Waiter& waiter) { return !waiter.answered; }))
                                      : 0);
    }
    Clock::time_point oldestUnanswered() const {
        auto first = oldest(waiting_);
        return inFlight_ ? std::min(first, oldest(inFlight_->waiters)) : first;
    }

    // Answers every request that has waited ReplyBound by now: 503, and one
    // with the storage says that it may have been stored when Work writes.
    void expire(Clock::time_point now) {
        const std::string noAnswer = "no answer from the score database within " +
                                     std::to_string(ReplyBound.count()) + " ms";
        const auto unavailable =
            StorageFailure::of(std::make_exception_ptr(DbUnavailable(noAnswer)));
        if (inFlight_) {
            // A batch with the storage may still commit; one waiting to be sent again will not.
            const bool unsure = Work::Writes && inFlight_->withStorage;
            expireInFlight(now, unsure ? StorageFailure::of(
                                             std::make_exception_ptr(DbOutcomeUnknown(noAnswer)))
                                       : unavailable);
        }
        std::vector<Job> jobsKept;
        std::vector<Waiter> kept;
        for (std::size_t i = 0; i < waiting_.size(); ++i) {
            if (late(waiting_[i].arrived, now)) {
                fail(waiting_[i], unavailable);
            } else {
                jobsKept.push_back(std::move(jobsWaiting_[i]));
                kept.push_back(std::move(waiting_[i]));
            }
        }
        jobsWaiting_ = std::move(jobsKept);
        waiting_ = std::move(kept);
        schedule();
    }

private:
    struct Waiter {
        Finish finish;
        Reply reply;
        unsigned version = 11;
        Clock::time_point arrived;
        bool answered = false;
    };
    // What is with the storage, or waits to be sent to it again.
    struct Batch {
        std::shared_ptr<const std::vector<Job>> jobs;
        std::vector<Waiter> waiters;
        Clock::time_point deadline;
        bool withStorage = false;
    };

    static Clock::time_point oldest(const std::vector<Waiter>& waiters) {
        auto first = Clock::time_point::max();
        for (const auto& waiter : waiters) {
            if (!waiter.answered) {
                first = std::min(first, waiter.arrived);
            }
        }
        return first;
    }
    static bool late(Clock::time_point arrived, Clock::time_point now) {
        return arrived + ReplyBound <= now;
    }

    void schedule() {
        if (!due_ && !inFlight_ && !waiting_.empty()) {
            due_ = true;
            // Runs after the handlers that are already due, so it collects their requests too.
            boost::asio::post(io_, [this] { flush(); });
        }
    }

    void flush() {
        due_ = false;
        if (inFlight_ || waiting_.empty()) {
            return;
        }
        Batch batch;
        batch.jobs = std::make_shared<const std::vector<Job>>(std::move(jobsWaiting_));
        batch.waiters = std::move(waiting_);
        batch.deadline = oldest(batch.waiters) + DbBound;
        jobsWaiting_.clear();
        waiting_.clear();
        inFlight_ = std::move(batch);
        ++generation_;
        send();
    }

    void send() {
        const std::uint64_t generation = generation_;
        inFlight_->withStorage = true;
        try {
            Work::start(storage_, inFlight_->jobs, inFlight_->deadline,
                        [guard = guard_, generation](Results results, std::exception_ptr error) {
                            guard->post([generation, results = std::move(results),
                                         error](StoragePipeline& self) mutable {
                                self.onResult(generation, std::move(results), error);
                            });
                        });
        } catch (...) {
            // The storage failed to take the batch: it fails alone.
            onResult(generation, {}, std::current_exception());
        }
    }

    void onResult(std::uint64_t generation, Results results, std::exception_ptr error) {
        if (generation != generation_ || !inFlight_) {
            return; // answered already, by the expiry
        }
        inFlight_->withStorage = false;
        if (error && busy(error) && Clock::now() + RetryDelay < inFlight_->deadline) {
            retryLater();
            return;
        }
        Batch batch = std::move(*inFlight_);
        inFlight_.reset();
        ++generation_;
        // A storage on a thread of its own gets what waited before these
        // replies are written, and works on it meanwhile; one on the loop's
        // thread would only hold them up.
        if (storage_.ownThread()) {
            flush();
        }
        answer(batch, results, error);
        schedule();
        answered_();
    }

    static bool busy(std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const DbBusy&) {
            return true;
        } catch (...) {
            return false;
        }
    }

    void retryLater() {
        retry_.expires_after(RetryDelay);
        retry_.async_wait([this, generation = generation_](boost::system::error_code error) {
            if (!error && generation == generation_ && inFlight_) {
                send();
            }
        });
    }

    void answer(Batch& batch, const Results& results, std::exception_ptr error) {
        const std::size_t count = batch.waiters.size();
        const std::size_t got = error ? count : Work::answered(results, count);
        if (!error && got != count) {
            error = std::make_exception_ptr(DbError("the storage answered " + std::to_string(got) +
                                                    " of " + std::to_string(count)));
        }
        std::optional<StorageFailure> failure;
        if (error) {
            failure = StorageFailure::of(error);
            if (Work::LogsBatch) {
                failure->log(log_, Work::Lost, count);
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            Waiter& waiter = batch.waiters[i];
            if (waiter.answered) {
                continue;
            }
            if (failure) {
                fail(waiter, *failure, !Work::LogsBatch);
                continue;
            }
            std::optional<Response> response;
            logIfThrows("a batch's replies failed", [&] {
                response = waiter.finish((*batch.jobs)[i], Work::resultFor(results, i));
            });
            if (!response) {
                fail(waiter, StorageFailure{}, false);
                continue;
            }
            logIfThrows("a reply failed", [&] { waiter.reply(std::move(*response)); });
        }
    }

    void expireInFlight(Clock::time_point now, const StorageFailure& failure) {
        bool anyLeft = false;
        for (auto& waiter : inFlight_->waiters) {
            if (!waiter.answered && late(waiter.arrived, now)) {
                waiter.answered = true;
                fail(waiter, failure);
            }
            anyLeft = anyLeft || !waiter.answered;
        }
        if (!anyLeft) {
            // Whatever the storage says later is ignored; the next batch may go.
            inFlight_.reset();
            ++generation_;
            retry_.cancel();
        }
    }

    void fail(Waiter& waiter, const StorageFailure& failure, bool logIt = true) {
        if (logIt) {
            failure.log(log_, Work::Lost, 1);
        }
        logIfThrows("a reply failed", [&] { waiter.reply(failure.reply(waiter.version)); });
    }

    boost::asio::io_context& io_;
    Storage& storage_;
    RepeatLog& log_;
    std::function<void()> answered_;
    boost::asio::steady_timer retry_;
    std::shared_ptr<LoopGuard<StoragePipeline>> guard_;
    std::vector<Job> jobsWaiting_; // beside waiting_, one each
    std::vector<Waiter> waiting_;
    std::optional<Batch> inFlight_;
    std::uint64_t generation_ = 0;
    bool due_ = false;
};

} // namespace scores
