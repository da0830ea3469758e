// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/PgWorker.h"

#include "PgTestDb.h"
#include "server/DbError.h"
#include "server/PgStorage.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using scores::PgConnection;
using scores::PgJob;
using scores::PgWorker;

constexpr const char* Unreachable = "the score database cannot be reached";
constexpr const char* Stopping = "the server is stopping";

// How a job ended: run on a connection (its board read's error, if any), or
// failed unrun with why; and whether that happened inside submit().
struct Outcome {
    bool ran = false;
    std::string error;
    bool insideSubmit = false;
};

// Submits jobs that read the board, and keeps their outcomes.
class Jobs {
public:
    explicit Jobs(PgWorker& worker) : worker_(worker) {}

    // A job that holds the thread: says when it runs, then waits for release.
    struct Hold {
        std::promise<void> running;
        std::promise<void> release;
    };

    // hold: the job waits there before it reads the board, unless told not to read.
    std::future<Outcome> submit(Clock::time_point deadline = Clock::now() + 5s,
                                Hold* hold = nullptr, bool read = true) {
        auto promise = std::make_shared<std::promise<Outcome>>();
        auto outcome = promise->get_future();
        const auto caller = std::this_thread::get_id();
        const int wakeFd = worker_.wakeFd();
        worker_.submit(PgJob{deadline, [=](PgConnection* connection, std::exception_ptr error) {
                                 Outcome out;
                                 out.insideSubmit = std::this_thread::get_id() == caller;
                                 out.ran = connection != nullptr;
                                 try {
                                     if (error) {
                                         std::rethrow_exception(error);
                                     }
                                     if (hold != nullptr) {
                                         hold->running.set_value();
                                         hold->release.get_future().wait();
                                     }
                                     if (!read) {
                                         promise->set_value(out);
                                         return;
                                     }
                                     connection->transaction(
                                         scores::boardCalls(scores::BoardQuery{10}), deadline,
                                         wakeFd);
                                 } catch (const scores::DbError& e) {
                                     out.error = e.what();
                                 }
                                 promise->set_value(out);
                             }});
        return outcome;
    }

private:
    PgWorker& worker_;
};

// A worker up on a started connection to uri's database, made ready first.
std::unique_ptr<PgWorker> upWorker(const std::string& uri) {
    scores::PgStorage migrated(uri); // creates the tables the statements need
    migrated.stop();
    auto worker = std::make_unique<PgWorker>(uri);
    auto connection = PgConnection::open(uri, PgWorker::ConnectTimeout, -1);
    connection->start(Clock::now() + PgWorker::ConnectTimeout, worker->wakeFd());
    worker->run(std::move(connection));
    return worker;
}

TEST(PgWorker, UpItRunsJobsInTurnFailsALateOneUnrunAndStoppingFailsWhatWaits) {
    if (!PgTestDb::available()) {
        GTEST_SKIP() << "no test PostgreSQL server";
    }
    PgTestDb db;
    auto worker = upWorker(db.uri());
    Jobs jobs(*worker);

    const Outcome first = jobs.submit().get();
    EXPECT_TRUE(first.ran);
    EXPECT_EQ(first.error, "");
    EXPECT_FALSE(first.insideSubmit);

    const Outcome late = jobs.submit(Clock::now() - 1ms).get();
    EXPECT_FALSE(late.ran);
    EXPECT_EQ(late.error, "the score database did not answer in time");
    EXPECT_TRUE(jobs.submit().get().ran) << "a late job leaves the worker up";

    // One job holds the thread (leaving the connection alone) while another
    // waits behind it; stop() comes.
    Jobs::Hold hold;
    auto held = jobs.submit(Clock::now() + 5s, &hold, false);
    hold.running.get_future().wait();
    auto waiting = jobs.submit();
    std::thread stopper([&] { worker->stop(); });
    // Once stop() has begun, a job is refused inside submit().
    std::vector<std::future<Outcome>> accepted;
    for (;;) {
        auto probe = jobs.submit();
        if (probe.wait_for(0s) == std::future_status::ready) {
            const Outcome refused = probe.get();
            EXPECT_TRUE(refused.insideSubmit);
            EXPECT_EQ(refused.error, Stopping);
            break;
        }
        accepted.push_back(std::move(probe));
    }
    hold.release.set_value();
    stopper.join();
    // The held job ran; nothing that waited behind it did.
    EXPECT_TRUE(held.get().ran);
    const Outcome waited = waiting.get();
    EXPECT_FALSE(waited.ran);
    EXPECT_EQ(waited.error, Stopping);
    for (auto& probe : accepted) {
        EXPECT_EQ(probe.get().error, Stopping);
    }
}

TEST(PgWorker, ABrokenConnectionTakesItDownWhereEverythingFailsAtOnceUntilItConnectsAgain) {
    PrivatePostgres pg;
    ASSERT_EQ(pg.query("postgres", "CREATE DATABASE scores").rfind("error", 0), std::string::npos);
    auto worker = upWorker(pg.uri("scores"));
    Jobs jobs(*worker);
    ASSERT_EQ(jobs.submit().get().error, "");

    // The server goes away under a job that holds the thread; one waits behind it.
    Jobs::Hold hold;
    auto breaking = jobs.submit(Clock::now() + 5s, &hold);
    hold.running.get_future().wait();
    auto waiting = jobs.submit();
    pg.down();
    hold.release.set_value();
    const Outcome broke = breaking.get();
    EXPECT_TRUE(broke.ran);
    EXPECT_NE(broke.error, "");
    const Outcome waited = waiting.get();
    EXPECT_FALSE(waited.ran);
    EXPECT_EQ(waited.error, Unreachable);
    EXPECT_FALSE(waited.insideSubmit);

    // Down: refused inside submit(), without waiting for the thread.
    const Outcome refused = jobs.submit().get();
    EXPECT_TRUE(refused.insideSubmit);
    EXPECT_EQ(refused.error, Unreachable);

    // Back up: within the backoff the worker connects again and runs jobs.
    pg.up();
    bool served = false;
    for (const auto until = Clock::now() + 20s; !served && Clock::now() < until;) {
        const Outcome probe = jobs.submit().get();
        served = probe.ran && probe.error.empty();
        if (!served) {
            EXPECT_EQ(probe.error, Unreachable);
            std::this_thread::sleep_for(50ms);
        }
    }
    EXPECT_TRUE(served);
}

} // namespace
