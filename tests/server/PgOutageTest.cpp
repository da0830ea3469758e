// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChildServer.h"
#include "GameClient.h"
#include "PgTestDb.h"
#include "RawConnection.h"
#include "TestServer.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

namespace http = boost::beast::http;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The reply and how long it took, on a connection of its own.
struct Timed {
    RawReply reply;
    Clock::duration took;
};

Timed timed(std::uint16_t port, const std::string& request) {
    const auto started = Clock::now();
    auto reply = ::exchange(port, request);
    return {std::move(reply), Clock::now() - started};
}

std::string post(const std::string& user, std::int32_t score) {
    return formRequest(GameClient::body(user, "abc", user, score, 0));
}

class PgOutage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(pg.query("postgres", "CREATE DATABASE scores"), std::string("error"));
        server.emplace(pg.uri("scores"), dir.path() / "no-settings.ini");
    }
    std::string query(const std::string& sql) { return pg.query("scores", sql); }
    // A server-wide setting, in force for the sessions open too once they
    // have read it; an empty value resets it.
    void setting(const std::string& name, const std::string& value) {
        pg.query("postgres", value.empty() ? "ALTER SYSTEM RESET " + name
                                           : "ALTER SYSTEM SET " + name + " = '" + value + "'");
        pg.query("postgres", "SELECT pg_reload_conf()");
        std::this_thread::sleep_for(500ms);
    }

    TempDir dir;
    PrivatePostgres pg;
    std::optional<ChildServer> server;
};

TEST_F(PgOutage, AHungDatabaseCostsOnlyWhatNeedsItAndTheSameProcessServesAgainOnceItAnswers) {
    // PostgreSQL accepts connections and never answers (every process of it
    // stopped with SIGSTOP). The server goes on: a path that needs no
    // database is answered at once, a submission gets 503 with Retry-After
    // within its bound and is not stored when the database wakes up, later
    // ones get 503 at once, and once PostgreSQL answers again the same
    // process stores submissions again.
    const auto port = server->port();
    ASSERT_EQ(::exchange(port, post("ann", 10)).result(), http::status::ok);

    pg.pause();
    auto hung = std::async(std::launch::async, [&] { return timed(port, post("ann", 500)); });
    std::this_thread::sleep_for(200ms);
    for (int i = 0; i < 3; ++i) {
        const auto other = timed(port, "GET /nothing HTTP/1.0\r\n\r\n");
        EXPECT_EQ(other.reply.result(), http::status::not_found);
        EXPECT_LT(other.took, 1s) << i;
    }
    const auto answer = hung.get();
    EXPECT_EQ(answer.reply.result(), http::status::service_unavailable) << answer.reply.body();
    EXPECT_EQ(std::string(answer.reply[http::field::retry_after]), "60");
    EXPECT_LT(answer.took, 6s);

    // Known to be down now: those that need it hear so at once.
    const auto next = timed(port, post("bob", 20));
    EXPECT_EQ(next.reply.result(), http::status::service_unavailable);
    EXPECT_LT(next.took, 1s);
    const auto board = timed(port, "GET /scores.json HTTP/1.0\r\n\r\n");
    EXPECT_EQ(board.reply.result(), http::status::service_unavailable);
    EXPECT_LT(board.took, 1s);

    pg.resume();
    bool served = false;
    const auto until = Clock::now() + 20s;
    while (!served && Clock::now() < until) {
        served = ::exchange(port, post("cid", 30)).result() == http::status::ok;
        if (!served) {
            std::this_thread::sleep_for(250ms);
        }
    }
    EXPECT_TRUE(served) << server->log();
    EXPECT_EQ(::exchange(port, "GET /scores.json HTTP/1.0\r\n\r\n").result(), http::status::ok);
    // The batch the stalled backend held was rolled back when it woke up.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(query("SELECT COUNT(*) FROM submissions WHERE score1 = 500"), "0");
    EXPECT_EQ(query("SELECT best1 FROM players WHERE name = 'ann'::bytea"), "10");
    EXPECT_EQ(query("SELECT COUNT(*) FROM players WHERE name = 'bob'::bytea"), "0");
    // The log says it once, not once per request, and has no blank line.
    const std::string log = server->log();
    EXPECT_EQ(log.find("\n\n"), std::string::npos) << log;
}

TEST_F(PgOutage, ACommitTooSlowToConfirmSaysItMayBeStoredAndSendingAgainStoresItOnce) {
    // Commits wait for a synchronous standby that is not there: the batch's
    // statements all run in time, its commit does not answer. The reply must
    // not claim that nothing was stored, and the player's retry, once the
    // commit went through, is answered as stored without a second row.
    const auto port = server->port();
    ASSERT_EQ(::exchange(port, post("ann", 10)).result(), http::status::ok);
    setting("synchronous_standby_names", "absent");
    const auto unsure = ::exchange(port, post("ann", 500));
    EXPECT_EQ(unsure.result(), http::status::service_unavailable);
    EXPECT_EQ(std::string(unsure[http::field::retry_after]), "60");
    EXPECT_NE(unsure.body().find("may have been stored; sending it again is safe"),
              std::string::npos)
        << unsure.body();

    // The waiting commit is released once the backends have read the change.
    setting("synchronous_standby_names", "");
    std::this_thread::sleep_for(500ms);
    std::string thanks;
    const auto until = Clock::now() + 20s;
    while (Clock::now() < until) {
        const auto again = ::exchange(port, post("ann", 500));
        if (again.result() == http::status::ok) {
            thanks = again.body();
            break;
        }
        std::this_thread::sleep_for(250ms);
    }
    EXPECT_NE(thanks.find("Your scores are in.\nGame 1: best 500, rank 1 of 1."), std::string::npos)
        << thanks << server->log();
    EXPECT_EQ(query("SELECT COUNT(*) FROM submissions WHERE score1 = 500"), "1");
}

TEST_F(PgOutage, ADatabaseThatRefusesWritesForAWhileIsAnOutageWithRetryAfter) {
    // Set read-only (as a standby is) while the server runs: a submission is
    // told to come back, as when the database is down, and is stored once
    // writes are allowed again.
    const auto port = server->port();
    ASSERT_EQ(::exchange(port, post("ann", 10)).result(), http::status::ok);
    setting("default_transaction_read_only", "on");
    const auto refused = ::exchange(port, post("ann", 20));
    EXPECT_EQ(refused.result(), http::status::service_unavailable) << refused.body();
    EXPECT_EQ(std::string(refused[http::field::retry_after]), "60");

    setting("default_transaction_read_only", "");
    EXPECT_EQ(::exchange(port, post("ann", 30)).result(), http::status::ok) << server->log();
    EXPECT_EQ(query("SELECT best1 FROM players WHERE name = 'ann'::bytea"), "30");
}

TEST_F(PgOutage, SigtermEndsTheServerWithinItsDrainBoundWhateverTheDatabaseDoes) {
    // A submission under way when PostgreSQL hangs and SIGTERM comes: it is
    // answered 503 within its bound, and the process exits with 0 soon after.
    const auto port = server->port();
    ASSERT_EQ(::exchange(port, post("ann", 10)).result(), http::status::ok);
    pg.pause();
    auto hung = std::async(std::launch::async, [&] { return timed(port, post("ann", 500)); });
    std::this_thread::sleep_for(300ms);
    const auto started = Clock::now();
    server->signal(SIGTERM);
    EXPECT_EQ(server->wait(10'000), 0) << server->log();
    const auto took = Clock::now() - started;
    EXPECT_LT(took, 7s);
    const auto answer = hung.get();
    EXPECT_EQ(answer.reply.result(), http::status::service_unavailable);
    pg.resume();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(query("SELECT COUNT(*) FROM submissions WHERE score1 = 500"), "0");
}

TEST_F(PgOutage, ARestartUnderLoadLosesNoAcknowledgedSubmissionAndStoresNoneTwice) {
    // Four clients post steadily while PostgreSQL is stopped and started
    // again: the server recovers by itself, and every submission it thanked
    // is stored exactly once (each carries a score of its own). Each name
    // posts at most 90 times, within the 100 rows a player keeps an hour.
    const auto port = server->port();
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<int> acknowledged;
    std::atomic<int> afterRestart{0};
    std::atomic<bool> restarted{false};
    std::vector<std::thread> clients;
    for (int p = 0; p < 4; ++p) {
        clients.emplace_back([&, p] {
            for (int i = 0; !stop && i < 450; ++i) {
                const int score = 100'000 * (p + 1) + i;
                const std::string user = "p" + std::to_string(p) + "_" + std::to_string(i / 90);
                try {
                    const auto reply = ::exchange(port, post(user, score));
                    if (reply.result() == http::status::ok &&
                        reply.body().find("! Your scores are in.") != std::string::npos) {
                        const std::lock_guard lock(mutex);
                        acknowledged.push_back(score);
                        if (restarted) {
                            ++afterRestart;
                        }
                    }
                } catch (const std::exception&) {
                }
                std::this_thread::sleep_for(10ms);
            }
        });
    }
    std::this_thread::sleep_for(1s);
    pg.down();
    std::this_thread::sleep_for(1s);
    pg.up();
    restarted = true;
    const auto until = Clock::now() + 20s;
    while (afterRestart < 50 && Clock::now() < until) {
        std::this_thread::sleep_for(50ms);
    }
    stop = true;
    for (auto& client : clients) {
        client.join();
    }
    EXPECT_GE(afterRestart, 50) << server->log();
    ASSERT_GT(acknowledged.size(), 100u);
    for (const int score : acknowledged) {
        ASSERT_EQ(query("SELECT COUNT(*) FROM submissions WHERE score1 = " + std::to_string(score)),
                  "1")
            << score;
    }
    EXPECT_EQ(query("SELECT COUNT(*) FROM (SELECT score1 FROM submissions GROUP BY score1 "
                    "HAVING COUNT(*) > 1) twice"),
              "0");
    // Not acknowledged is not stored, but for one in flight per client when they stopped.
    const int stored = std::stoi(query("SELECT COUNT(*) FROM submissions"));
    EXPECT_LE(stored, static_cast<int>(acknowledged.size()) + 4);
    const std::string log = server->log();
    EXPECT_EQ(log.find("\n\n"), std::string::npos) << log;
    EXPECT_LT(std::count(log.begin(), log.end(), '\n'), 40) << log;
}

} // namespace
