// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Replay.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace scores {

// How much re-running the page takes on at once.
//
// The defaults let the longest run a game keeps through with room to spare:
// a file of core::replay::MaxFileBytes holds at most about 73 minutes of
// Game 2 flight (a tick record a byte, two timers and a draw a period of
// 100 ms, and no input at all: any input only adds bytes), which re-runs in
// about 60 ms of one core in a Release build, at 8 ms for a run of ten
// minutes (bench/server_verify_bench.cpp); a sanitizer build takes about
// ten times as long. 2000 ms of CPU is thirty times the first.
struct VerifierLimits {
    // Threads that re-run replays; 0: one per core.
    unsigned workers = 0;
    // Replays waiting for a busy thread; past it a replay is turned away at once.
    std::size_t queue = 32;
    // The CPU time one re-run may take (the thread's own clock).
    std::chrono::milliseconds cpuBudget{2000};
    // A replay that waited this long for a thread is turned away unrun: its
    // reply must not wait on a backlog without end.
    std::chrono::milliseconds maxWait{5000};
};

// Re-runs replays (core::replay::verify, as `skarrow --verify`) on a fixed
// pool of threads, never on the event loop, and hands each verdict back to
// the loop.
class ReplayVerifier {
public:
    // The verdict, or nothing when the replay waited past maxWait unrun; and
    // the file back.
    using Done = std::function<void(std::optional<core::replay::Verdict>, std::string file)>;

    ReplayVerifier(boost::asio::io_context& io, VerifierLimits limits);
    // Ends the threads after their re-run; what still waits is dropped unanswered.
    ~ReplayVerifier();
    ReplayVerifier(const ReplayVerifier&) = delete;
    ReplayVerifier& operator=(const ReplayVerifier&) = delete;

    // Queues file; done is called on the loop with its verdict. False, with
    // nothing queued, when the queue is full. The loop's run() does not
    // return while a replay is queued or re-running.
    bool verify(std::string file, Done done);

    const VerifierLimits& limits() const { return limits_; }
    // The reason a re-run past its CPU budget is refused with.
    std::string overBudget() const;

private:
    using Clock = std::chrono::steady_clock;
    using Guard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;
    struct Job {
        std::string file;
        Done done;
        Clock::time_point queuedAt;
        Guard guard;
    };

    void work();
    core::replay::Verdict rerun(const std::string& file) const;

    boost::asio::io_context& io_;
    VerifierLimits limits_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    // Threads waiting for a replay.
    std::size_t idle_ = 0;
    std::vector<std::thread> threads_;
};

} // namespace scores
