// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/PgConnection.h"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace scores {

// Work for the database's thread.
struct PgJob {
    std::chrono::steady_clock::time_point deadline;
    // Runs on the worker's thread with the connection, or with none and the
    // reason it failed before it could start (DbUnavailable).
    std::function<void(PgConnection*, std::exception_ptr)> run;
};

// The thread that owns PostgreSQL's connection and runs the jobs on it, one at
// a time, in one of three states:
//   - up: jobs run in turn; one whose deadline passed while it waited fails
//     unrun. A job that breaks the connection takes the worker down.
//   - down, with its next try and its backoff: whatever is submitted or still
//     waits fails at once; at the next try the connection is made again
//     (ConnectTimeout), and each failure doubles the backoff, from
//     ReconnectFirst to ReconnectMost.
//   - stopping: whatever still waits fails, and the connection is closed.
class PgWorker {
public:
    static constexpr std::chrono::seconds ConnectTimeout{5};
    static constexpr std::chrono::milliseconds ReconnectFirst{100};
    static constexpr std::chrono::milliseconds ReconnectMost{5000};

    // uri: where to connect again. Throws DbError when it cannot make the
    // eventfd that wakes its waits.
    explicit PgWorker(std::string uri);
    ~PgWorker();
    PgWorker(const PgWorker&) = delete;
    PgWorker& operator=(const PgWorker&) = delete;

    // Written by stop(); every wait on the connection is to be woken by it.
    int wakeFd() const;
    // Starts the thread, up with connection (started with wakeFd()).
    void run(std::unique_ptr<PgConnection> connection);
    // Queues job for the thread, or fails it at once, on this thread, while
    // the worker is down or stopping.
    void submit(PgJob job);
    // Fails what waits and ends the thread. A thread stuck where nothing can
    // wake it (a host name being resolved) is left behind after a second
    // rather than holding up the exit.
    void stop();

private:
    struct Inner; // shared with the thread, which may outlive the worker
    std::shared_ptr<Inner> inner_;
    std::thread thread_;
};

} // namespace scores
