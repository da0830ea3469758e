// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChildServer.h"
#include "GameClient.h"
#include "PgTestDb.h"
#include "RawConnection.h"
#include "TestServer.h"

#include <atomic>
#include <barrier>
#include <chrono>
#include <gtest/gtest.h>
#include <regex>
#include <thread>

namespace {

namespace http = boost::beast::http;
using namespace std::chrono_literals;

class MultiProcess : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PgTestDb::available()) {
            GTEST_FAIL() << "no test PostgreSQL server: run through ctest, which starts one";
        }
        db.emplace();
    }
    std::unique_ptr<ChildServer> start() {
        return std::make_unique<ChildServer>(db->uri(), dir.path() / "no-settings.ini");
    }
    // The leaderboard's data without the time it was made.
    static std::string board(std::uint16_t port) {
        const auto reply = ::exchange(port, "GET /scores.json HTTP/1.0\r\n\r\n");
        return std::regex_replace(reply.body(), std::regex("\"generated\":\"[^\"]*\""), "");
    }

    TempDir dir;
    std::optional<PgTestDb> db;
};

TEST_F(MultiProcess, TwoProcessesShareEveryAcknowledgedSubmissionTheBoardAndTheSessions) {
    // Two servers on one database, submissions alternating between them, one
    // killed mid-stream: every submission that was thanked is stored exactly
    // once, both serve the same board, and a cookie from one is known to the other.
    auto one = start();
    auto two = start();

    const auto first =
        exchange(one->port(), formRequest(GameClient::body("Ann", "abc", "Ann", 1, 0)));
    const std::string cookie(first[http::field::set_cookie]);
    ASSERT_EQ(cookie.rfind("skarrow_session=", 0), 0u) << cookie;
    std::string returning = formRequest(GameClient::body("Ann", "abc", "Ann", 2, 0));
    returning.insert(returning.find("\r\n\r\n"),
                     "\r\nCookie: " + cookie.substr(0, cookie.find(';')));
    EXPECT_EQ(exchange(two->port(), returning).body().rfind("Welcome back, Ann!", 0), 0u);

    constexpr int Players = 10;
    constexpr int KillAfter = 200;
    constexpr int Total = 500;
    std::vector<int> acknowledged;
    std::atomic<int> count{0};
    // Made here, used only by the writer: Qt keeps its thread data tidy that way.
    GameClient toOne(one->port());
    GameClient toTwo(two->port());
    std::thread writer([&] {
        // Submission i carries score1 = 1000 + i, so the stored ones can be told apart.
        for (int i = 0; i < Total; ++i) {
            try {
                const auto reply =
                    (i % 2 == 0 ? toOne : toTwo)
                        .submit("p" + std::to_string(i % Players), "abc", "Stream", 1000 + i, 0);
                if (reply.find("! Your scores are in.") != std::string::npos) {
                    acknowledged.push_back(1000 + i);
                    ++count;
                }
            } catch (const scoresend::HttpError&) {
                // the killed one
            }
        }
    });
    while (count < KillAfter) {
        std::this_thread::sleep_for(1ms);
    }
    one->kill();
    writer.join();

    ASSERT_GT(acknowledged.size(), static_cast<std::size_t>(KillAfter + Total / 4));
    for (const int score : acknowledged) {
        ASSERT_EQ(
            db->query("SELECT COUNT(*) FROM submissions WHERE score1 = " + std::to_string(score)),
            "1")
            << score;
    }
    const int stored =
        std::stoi(db->query("SELECT COUNT(*) FROM submissions WHERE score1 >= 1000"));
    EXPECT_GE(stored, static_cast<int>(acknowledged.size()));
    EXPECT_LE(stored, static_cast<int>(acknowledged.size()) + 1);

    auto restarted = start();
    const auto boardTwo = board(two->port());
    EXPECT_NE(boardTwo.find("\"user\":\"p0\""), std::string::npos) << boardTwo;
    EXPECT_EQ(board(restarted->port()), boardTwo);
}

TEST_F(MultiProcess, OneNewNameSentWithTwoHashesToTwoProcessesAtOnceRegistersExactlyOne) {
    // The first hash wins across processes: of two submissions racing for one
    // new name, exactly one is stored and the other is refused, every time.
    auto one = start();
    auto two = start();
    constexpr int Rounds = 40;
    for (int round = 0; round < Rounds; ++round) {
        const std::string user = "race" + std::to_string(round);
        const std::string requests[] = {
            formRequest(GameClient::body(user, "first", "One", 10, 0)),
            formRequest(GameClient::body(user, "second", "Two", 20, 0)),
        };
        RawConnection connections[] = {RawConnection(one->port()), RawConnection(two->port())};
        std::string replies[2];
        std::barrier together(2);
        std::thread racers[2];
        for (int r = 0; r < 2; ++r) {
            racers[r] = std::thread([&, r] {
                together.arrive_and_wait();
                connections[r].send(requests[r]);
                replies[r] = connections[r].readReply().body();
            });
        }
        for (auto& racer : racers) {
            racer.join();
        }
        int thanked = 0;
        int refused = 0;
        for (const auto& reply : replies) {
            thanked += reply.find("! Your scores are in.") != std::string::npos ? 1 : 0;
            refused += reply.rfind("The password does not match", 0) == 0 ? 1 : 0;
        }
        ASSERT_EQ(thanked, 1) << round << ": " << replies[0] << " | " << replies[1];
        ASSERT_EQ(refused, 1) << round;
        ASSERT_EQ(db->query("SELECT COUNT(*) FROM players WHERE name = '" + user + "'::bytea"),
                  "1");
        ASSERT_EQ(db->query("SELECT COUNT(*) FROM submissions s JOIN players p ON p.id = s.player "
                            "WHERE p.name = '" +
                            user + "'::bytea"),
                  "1");
        // All of this comes from one address; its limit on new names is not under test here.
        db->exec("UPDATE players SET registered_from = NULL");
    }
}

TEST_F(MultiProcess, TwoProcessesOnOneDatabaseLetExactlyTwentyNewNamesFromOneAddressInAnHour) {
    // The allowance of new names per address is the database's, not each
    // process's: 36 new names sent at once from one address, to two processes
    // in turn, register exactly 20; the others are answered 429.
    auto one = start();
    auto two = start();
    constexpr int Threads = 6;
    constexpr int NamesEach = 6;
    std::atomic<int> thanked{0};
    std::atomic<int> refused{0};
    std::barrier together(Threads);
    std::vector<std::thread> senders;
    for (int t = 0; t < Threads; ++t) {
        senders.emplace_back([&, t] {
            const auto port = (t % 2 == 0 ? one : two)->port();
            together.arrive_and_wait();
            for (int i = 0; i < NamesEach; ++i) {
                const std::string user = "new" + std::to_string(t) + "_" + std::to_string(i);
                const auto reply =
                    ::exchange(port, formRequest(GameClient::body(user, "abc", user, 1, 0)));
                if (reply.result() == http::status::ok) {
                    ++thanked;
                } else if (reply.result() == http::status::too_many_requests) {
                    ++refused;
                }
            }
        });
    }
    for (auto& sender : senders) {
        sender.join();
    }
    EXPECT_EQ(thanked, 20);
    EXPECT_EQ(refused, Threads * NamesEach - 20);
    EXPECT_EQ(db->query("SELECT COUNT(*) FROM players"), "20");
}

} // namespace
