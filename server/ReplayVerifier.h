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
// The defaults let the longest run a game keeps through with a wide margin.
// A ten-minute Game 2 replay (20.3 KB) re-runs in 2.1 ms of one core in a
// Release build (core_bench's BM_VerifyTenMinuteReplay); the cost goes with
// the ticks, and a run without any input still writes about 31 bytes a
// second (two timers and a draw), so a file of MaxFileBytes holds at most
// about 70 minutes of flight: about 15 ms. A Debug build with the sanitizers
// is some 30 times slower. 2000 ms of CPU leaves a hundredfold margin over
// a Release build, and still bounds what one forged file can cost.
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
    // The reason a re-run past its CPU budget is refused with.
    std::string overBudget_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    // Threads not re-running a replay: a replay may queue for each.
    std::size_t idle_ = 0;
    std::vector<std::thread> threads_;
};

} // namespace scores
