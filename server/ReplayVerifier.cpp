// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/ReplayVerifier.h"

#include <boost/asio/post.hpp>
#include <ctime>
#include <span>

namespace scores {

namespace {

// Re-runs replays on worker threads and posts each verdict back to the io_context. verify() queues
// a job, a worker in work() takes the oldest, checks how long it waited, calls rerun() with the
// lock released and posts the callback. Once the threads run, mutex_ guards queue_, idle_ and
// stopping_. threadCpu() reads the calling thread's own CPU time, so a re-run's budget does not
// shrink while its thread waits for a core.
std::chrono::nanoseconds threadCpu() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The CPU clock is a system call: read it every this many steps of the
// re-run (a tick's step is a few microseconds).
constexpr int StepsPerReading = 64;

} // namespace

ReplayVerifier::ReplayVerifier(boost::asio::io_context& io, VerifierLimits limits)
    : io_(io), limits_(limits),
      overBudget_("the re-run took more than the " + std::to_string(limits.cpuBudget.count()) +
                  " ms of CPU time this page gives one") {
    // hardware_concurrency() may return 0 when the count is unknown, so at least one thread is
    // started.
    if (limits_.workers == 0) {
        limits_.workers = std::max(1u, std::thread::hardware_concurrency());
    }
    idle_ = limits_.workers;
    threads_.reserve(limits_.workers);
    for (unsigned i = 0; i < limits_.workers; ++i) {
        threads_.emplace_back([this] { work(); });
    }
}

ReplayVerifier::~ReplayVerifier() {
    {
        // Set under the mutex, so that a worker between testing its condition and falling asleep
        // cannot miss the wake-up.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) {
        thread.join();
    }
}

bool ReplayVerifier::verify(std::string file, Done done) {
    {
        const std::lock_guard lock(mutex_);
        // Each idle thread adds a place: with a queue of 32 and 4 idle threads 36 jobs may wait,
        // with none idle 32.
        if (queue_.size() >= idle_ + limits_.queue || stopping_) {
            return false;
        }
        queue_.push_back(
            {std::move(file), std::move(done), Clock::now(), boost::asio::make_work_guard(io_)});
    }
    wake_.notify_one();
    return true;
}

core::replay::Verdict ReplayVerifier::rerun(const std::string& file) const {
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(file.data()),
                                             file.size());
    const auto end = threadCpu() + limits_.cpuBudget;
    int steps = 0;
    // The clock is read on steps 64, 128 and so on; the steps between answer true without a look
    // at the budget.
    return core::replay::verify(
        data, [&] { return ++steps % StepsPerReading != 0 || threadCpu() < end; }, overBudget_);
}

void ReplayVerifier::work() {
    for (;;) {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) {
            return;
        }
        Job job = std::move(queue_.front());
        queue_.pop_front();
        --idle_;
        lock.unlock();
        std::optional<core::replay::Verdict> verdict;
        if (Clock::now() - job.queuedAt <= limits_.maxWait) {
            verdict = rerun(job.file);
        }
        // Counted idle before the handler is posted, so a verify() called from done already finds
        // this thread's place.
        lock.lock();
        ++idle_;
        lock.unlock();
        // The guard goes with the handler: the loop keeps running until it has.
        boost::asio::post(io_,
                          [done = std::move(job.done), verdict = std::move(verdict),
                           file = std::move(job.file), guard = std::move(job.guard)]() mutable {
                              done(std::move(verdict), std::move(file));
                          });
    }
}

} // namespace scores
