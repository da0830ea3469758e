// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChildServer.h"
#include "GameClient.h"
#include "TestServer.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(CrashSafety, EveryAcknowledgedSubmissionSurvivesASigkillInTheMiddleOfAStream) {
    // A submission whose thanks reached the player is on disk: after the server
    // is killed mid-stream the database passes SQLite's integrity check, holds
    // every acknowledged submission, and a restarted server goes on from it.
    TempDir dir;
    const auto db = dir.path() / "scores.db";
    ChildServer server(db);

    // With the newcomer, as many names as one address may register in an hour.
    constexpr int Players = 19;
    constexpr int KillAfter = 300;
    std::atomic<int> acknowledged{0};
    std::atomic<bool> stopped{false};
    // Made here, used only by the writer: Qt keeps its thread data tidy that way.
    GameClient streaming(server.port());
    std::thread writer([&] {
        // Submission i carries score1 = i + 1, so the stored ones can be told apart.
        for (int i = 0; i < 100'000; ++i) {
            try {
                const auto reply = streaming.submit("player" + std::to_string(i % Players), "abc",
                                                    "Stream", i + 1, 0);
                if (reply.find("! Your scores are in.") == std::string::npos) {
                    ADD_FAILURE() << reply;
                    break;
                }
            } catch (const scoresend::HttpError&) {
                break; // the server is gone
            }
            ++acknowledged;
        }
        stopped = true;
    });
    while (acknowledged < KillAfter && !stopped) {
        std::this_thread::sleep_for(1ms);
    }
    server.kill();
    writer.join();

    const int acked = acknowledged;
    ASSERT_GE(acked, KillAfter);
    EXPECT_EQ(queryDb(db, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(queryDb(db, "SELECT COUNT(DISTINCT score1) FROM submissions WHERE score1 <= " +
                              std::to_string(acked)),
              std::to_string(acked));
    // At most the one in flight at the kill was stored without its reply.
    const int stored = std::stoi(queryDb(db, "SELECT COUNT(*) FROM submissions"));
    EXPECT_GE(stored, acked);
    EXPECT_LE(stored, acked + 1);

    ChildServer restarted(db);
    GameClient game(restarted.port());
    const auto reply = game.submit("newcomer", "abc", "New", 1, 0);
    EXPECT_NE(reply.find("Game 1: best 1, rank " + std::to_string(Players + 1) + " of " +
                         std::to_string(Players + 1) + "."),
              std::string::npos)
        << reply;
}

} // namespace
