// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/PgWorker.h"

#include "server/DbError.h"
#include "server/DbLog.h"
#include "server/Storage.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <iostream>
#include <mutex>
#include <optional>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>
#include <variant>

namespace scores {

namespace {

using Clock = std::chrono::steady_clock;

// The connection is held by the state itself, so leaving this state for another closes it unless
// it was moved out first.
struct Up {
    std::unique_ptr<PgConnection> connection;
};
// backoff is the delay to use after the next failed try; nextTry already includes the current one.
struct Down {
    Clock::time_point nextTry;
    std::chrono::milliseconds backoff;
};
struct Stopping {};
using State = std::variant<Up, Down, Stopping>;

constexpr const char* Unreachable = "the score database cannot be reached";
constexpr const char* StoppingText = "the server is stopping";

// Call this without the mutex held: a job's callback may submit again, and submit() takes the
// mutex.
void failAll(std::deque<PgJob> jobs, const std::string& why) {
    for (auto& job : jobs) {
        job.run(nullptr, std::make_exception_ptr(DbUnavailable(why)));
    }
}

} // namespace

struct PgWorker::Inner {
    explicit Inner(std::string u)
        : uri(std::move(u)), shown(withoutSecrets(uri)),
          wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Inner() {
        if (wakeFd >= 0) {
            ::close(wakeFd);
        }
    }
    Inner(const Inner&) = delete;
    Inner& operator=(const Inner&) = delete;

    void run(State state);
    State step(Up& current);
    State step(Down& down);
    // std::visit needs an overload for every state, though run() leaves its loop before it would
    // step this one.
    State step(Stopping& stopping) { return stopping; }
    State reconnect(const Down& down);

    // Up: the next job, or none once stopping.
    std::optional<PgJob> nextJob();
    // Down: waits until `until`, a job or stop(); false once stopping.
    bool waitUntil(Clock::time_point until);
    std::deque<PgJob> takeJobs();
    void submit(PgJob job);
    // Asks the thread to stop; true once it has ended, within a second.
    bool stop();

    // uri is declared before shown because members are initialised in this order and shown is made
    // from it.
    const std::string uri;
    const std::string shown; // the uri for the log
    const int wakeFd;
    // Whether jobs are taken; the thread's state, for the submitters.
    std::atomic<bool> up{true};
    RepeatLog log{std::cerr};

    // Guards jobs, stopping and finished. stopping goes from false to true once and never back.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<PgJob> jobs;
    bool stopping = false;
    bool finished = false;
    std::condition_variable ended;
};

void PgWorker::Inner::run(State state) {
    for (;;) {
        // A step may move the connection out of state; the assignment below puts it back, so state
        // is not to be read in between.
        State next = std::visit([this](auto& s) { return step(s); }, state);
        if (std::holds_alternative<Stopping>(next)) {
            break;
        }
        state = std::move(next);
    }
    // stopping is set by now and submit() refuses new jobs, so this one sweep leaves none behind.
    failAll(takeJobs(), StoppingText);
    state = Stopping{}; // the connection goes after the jobs' replies
    const std::lock_guard lock(mutex);
    finished = true;
    ended.notify_all();
}

State PgWorker::Inner::step(Up& current) {
    std::optional<PgJob> job = nextJob();
    if (!job) {
        return Stopping{};
    }
    // A job that waited too long is failed before any of it is sent, and the connection stays
    // usable for the next.
    if (Clock::now() >= job->deadline) {
        job->run(nullptr, std::make_exception_ptr(
                              DbUnavailable("the score database did not answer in time")));
        return std::move(current);
    }
    job->run(current.connection.get(), nullptr);
    if (!current.connection->broken()) {
        return std::move(current);
    }
    current.connection.reset();
    // Cleared before the thread goes down, so submitters are refused from here on. A job that
    // slipped into the queue just before is failed by the first step down.
    up = false;
    log.report("lost", "lost the connection to " + shown + "; connecting again");
    return Down{Clock::now() + ReconnectFirst, ReconnectFirst};
}

// Whatever waits fails at once, and the connection is made again after the backoff.
State PgWorker::Inner::step(Down& down) {
    if (auto waiting = takeJobs(); !waiting.empty()) {
        failAll(std::move(waiting), Unreachable);
        // The state goes back unchanged, so a stream of failing jobs does not push the next try
        // later.
        return down;
    }
    if (!waitUntil(down.nextTry)) {
        return Stopping{};
    }
    // A job woke the wait early; going round once more fails it, then waits for what is left of
    // the time.
    if (Clock::now() < down.nextTry) {
        return down;
    }
    return reconnect(down);
}

State PgWorker::Inner::reconnect(const Down& down) {
    try {
        auto fresh = PgConnection::open(uri, ConnectTimeout, wakeFd);
        fresh->start(Clock::now() + ConnectTimeout, wakeFd);
        // Set only after start() has succeeded, so no job is queued for a connection that is not
        // ready.
        up = true;
        log.resolved("connected to " + shown + " again");
        return Up{std::move(fresh)};
    } catch (const DbError& error) {
        log.report("connect",
                   "cannot connect to " + shown + ": " + error.what() + "; trying again");
        // Waits the current backoff and doubles the one after. From the loss of a connection the
        // waits are 100, 100, 200, 400, 800, 1600 and 3200 ms, then 5000 each time, as 6400 is
        // capped.
        return Down{Clock::now() + down.backoff, std::min(down.backoff * 2, ReconnectMost)};
    }
}

std::optional<PgJob> PgWorker::Inner::nextJob() {
    std::unique_lock lock(mutex);
    wake.wait(lock, [&] { return stopping || !jobs.empty(); });
    // stopping wins over queued jobs: they stay in the queue for run() to fail.
    if (stopping) {
        return std::nullopt;
    }
    PgJob job = std::move(jobs.front());
    jobs.pop_front();
    return job;
}

bool PgWorker::Inner::waitUntil(Clock::time_point until) {
    std::unique_lock lock(mutex);
    wake.wait_until(lock, until, [&] { return stopping || !jobs.empty(); });
    return !stopping;
}

std::deque<PgJob> PgWorker::Inner::takeJobs() {
    const std::lock_guard lock(mutex);
    // The queue is emptied under the lock and handed out whole, so the callbacks can run after the
    // lock is gone.
    return std::exchange(jobs, std::deque<PgJob>{});
}

void PgWorker::Inner::submit(PgJob job) {
    const char* refusal = StoppingText;
    {
        const std::lock_guard lock(mutex);
        if (!stopping && up) {
            jobs.push_back(std::move(job));
            wake.notify_one();
            return;
        }
        refusal = stopping ? StoppingText : Unreachable;
    }
    // Runs after the lock is released, since the callback may come back into submit().
    job.run(nullptr, std::make_exception_ptr(DbUnavailable(refusal)));
}

bool PgWorker::Inner::stop() {
    {
        const std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    const std::uint64_t one = 1;
    // The condition variable cannot reach a thread that is waiting on the socket; making the
    // eventfd readable does.
    [[maybe_unused]] const auto written = ::write(wakeFd, &one, sizeof one);
    std::unique_lock lock(mutex);
    return ended.wait_for(lock, std::chrono::seconds(1), [&] { return finished; });
}

PgWorker::PgWorker(std::string uri) : inner_(std::make_shared<Inner>(std::move(uri))) {
    if (inner_->wakeFd < 0) {
        throw DbError(std::string("eventfd: ") + std::strerror(errno));
    }
}

PgWorker::~PgWorker() {
    stop();
}

int PgWorker::wakeFd() const {
    return inner_->wakeFd;
}

void PgWorker::run(std::unique_ptr<PgConnection> connection) {
    // The thread shares ownership of Inner, so the mutex, the queue and the descriptor survive a
    // worker that detached it.
    thread_ = std::thread([inner = inner_, state = State(Up{std::move(connection)})]() mutable {
        inner->run(std::move(state));
    });
}

void PgWorker::submit(PgJob job) {
    inner_->submit(std::move(job));
}

void PgWorker::stop() {
    // Covers a worker that was never run and one that was stopped before.
    if (!thread_.joinable()) {
        return;
    }
    if (inner_->stop()) {
        thread_.join();
    } else {
        thread_.detach();
    }
}

} // namespace scores
