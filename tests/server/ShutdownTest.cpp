// SPDX-License-Identifier: GPL-3.0-or-later
// SIGTERM to the real skarrow-scores with every kind of client attached: it
// exits within its stated bound, and what it acknowledged is stored.
#include "ChildServer.h"
#include "GameClient.h"
#include "RawConnection.h"
#include "SocketClients.h"
#include "TestServer.h"
#include "server/ScoreServer.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;

// A game submission as HTTP/1.1, so that several may follow on one connection.
std::string keptAliveSubmission(int i) {
    std::string post = formRequest(
        GameClient::body("pipe" + std::to_string(i), "abc", "Pipe " + std::to_string(i), i + 1, 0));
    post.replace(post.find("HTTP/1.0"), 8, "HTTP/1.1");
    return post;
}

TEST(Shutdown, SlowStalledAndPipeliningClientsAreDoneWithinTheBoundAndWhatWasThankedIsStored) {
    // On SIGTERM a client still sending its request is closed at once, one that
    // does not read its replies is dropped when its write deadline passes, and
    // one with submissions pipelined behind a locked database has the one
    // received answered once it is committed; the server exits with status 0
    // within ScoreServer::StopBound, and every submission thanked is stored.
    TempDir dir;
    const auto db = dir.path() / "scores.db";
    ChildServer server(db);
    auto lock = std::make_optional<DbWriteLock>(db);

    const std::string post = formRequest(GameClient::body("slow", "abc", "Slow", 1, 2));
    ClientSocket slow(server.port());
    slow.send(post.substr(0, post.size() / 2));
    ClientSocket stalled(server.port(), true);
    std::string pages;
    for (int i = 0; i < 1000; ++i) {
        pages += "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    }
    stalled.send(pages);
    constexpr int Pipelined = 30;
    RawConnection pipelining(server.port());
    std::string submissions;
    for (int i = 0; i < Pipelined; ++i) {
        submissions += keptAliveSubmission(i);
    }
    pipelining.send(submissions);
    // The stalled client's replies fill the kernel's buffers; the first
    // submission waits for the lock.
    std::this_thread::sleep_for(500ms);

    server.signal(SIGTERM);
    const auto signalled = steady_clock::now();
    EXPECT_TRUE(slow.closedWithin(1s));
    std::this_thread::sleep_for(500ms);
    lock.reset();
    int thanked = 0;
    try {
        for (; thanked < Pipelined; ++thanked) {
            const auto reply = pipelining.readReply();
            if (reply.body().find("Thank you, Pipe " + std::to_string(thanked) + "!") ==
                std::string::npos) {
                break;
            }
        }
    } catch (const std::exception&) {
        // The server closed the connection after the last reply it gave.
    }
    const int status = server.wait(30'000);
    const auto took = steady_clock::now() - signalled;
    EXPECT_EQ(status, 0) << server.log();
    EXPECT_LT(took, scores::ScoreServer::StopBound);
    EXPECT_GE(thanked, 1);
    for (int i = 0; i < thanked; ++i) {
        EXPECT_EQ(queryDb(db, "SELECT COUNT(*) FROM submissions WHERE CAST(user AS TEXT) = 'pipe" +
                                  std::to_string(i) + "'"),
                  "1")
            << i;
    }
    std::cout << "[ timing ] exited "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
              << " ms after SIGTERM; " << thanked << " of " << Pipelined
              << " pipelined submissions thanked\n";
}

TEST(Shutdown, UnderLoadEverySubmissionStoredIsAnsweredBeforeTheExit) {
    // Clients posting one submission after another on new connections when
    // SIGTERM comes: a request whose bytes the server had read when the signal
    // came may be answered or dropped, but one that is stored must have its
    // reply. Run a few times, since the signal has to fall between a read and
    // its handler.
    constexpr int Rounds = 4;
    constexpr int Clients = 16;
    for (int round = 0; round < Rounds; ++round) {
        TempDir dir;
        const auto db = dir.path() / "scores.db";
        ChildServer server(db);
        std::atomic<bool> exited{false};
        std::vector<std::vector<int>> thanked(Clients);
        std::vector<std::thread> clients;
        for (int c = 0; c < Clients; ++c) {
            clients.emplace_back([&, c] {
                for (int score = 1;; ++score) {
                    try {
                        const auto reply = ::exchange(
                            server.port(), formRequest(GameClient::body("c" + std::to_string(c),
                                                                        "abc", "C", score, 0)));
                        if (reply.body().find("Your scores are in.") != std::string::npos) {
                            thanked[c].push_back(score);
                        }
                    } catch (const std::exception&) {
                        // Closed unanswered, or refused once the server stopped listening.
                    }
                    if (exited) {
                        return;
                    }
                }
            });
        }
        std::this_thread::sleep_for(300ms);
        server.signal(SIGTERM);
        EXPECT_EQ(server.wait(30'000), 0) << server.log();
        exited = true;
        for (auto& client : clients) {
            client.join();
        }
        for (int c = 0; c < Clients; ++c) {
            const std::string stored =
                queryDb(db, "SELECT COUNT(*) FROM submissions WHERE CAST(user AS TEXT) = 'c" +
                                std::to_string(c) + "'");
            EXPECT_EQ(stored, std::to_string(thanked[c].size()))
                << "round " << round << ", client " << c;
        }
    }
}

} // namespace
