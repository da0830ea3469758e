// SPDX-License-Identifier: GPL-3.0-or-later
// Who keeps a place at the connection cap of the real skarrow-scores: clients
// that hold a slot without moving bytes are closed for newcomers, whatever
// they are waiting for, and the cap stays within the open-file limit.
#include "ChildServer.h"
#include "GameClient.h"
#include "RawConnection.h"
#include "SocketClients.h"
#include "support/TempDir.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace http = boost::beast::http;
using testing_support::TempDir;
using namespace std::chrono_literals;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

const std::vector<std::string> CapOf50 = {"--max-connections", "50"};
constexpr int Cap = 50;

// A well-behaved client's whole exchange, and how long it took; a client that
// is refused or reset counts as never served.
milliseconds probe(std::uint16_t port) {
    const auto start = steady_clock::now();
    try {
        const auto reply =
            exchange(port, "GET /scores.json HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(reply.result(), http::status::ok);
    } catch (const std::exception& error) {
        ADD_FAILURE() << "probe not served: " << error.what();
        return milliseconds::max();
    }
    return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
}

// Ten probes one after another, each of which must be served within a second.
void expectTenServedWithinASecondEach(std::uint16_t port, const char* what) {
    milliseconds slowest{0};
    for (int i = 0; i < 10; ++i) {
        const auto took = probe(port);
        EXPECT_LT(took, 1s) << "probe " << i;
        slowest = std::max(slowest, took);
    }
    std::cout << "[ timing ] " << what << ": slowest of 10 probes " << slowest.count() << " ms\n";
}

std::string repeated(std::string_view request, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += request;
    }
    return out;
}

struct CrowdCase {
    const char* what;
    // What each of the Cap clients sends once; none of them reads a byte.
    std::string sends;
};

void PrintTo(const CrowdCase& c, std::ostream* os) {
    *os << c.what;
}

class FullHouseTest : public ::testing::TestWithParam<CrowdCase> {};

TEST_P(FullHouseTest, ANewClientAndNineMoreAreEachServedWithinASecond) {
    // Every slot held by a client that never takes its replies, or that sent
    // one request and stays: a newcomer still takes the place of one of them.
    TempDir dir;
    ChildServer server(dir.path() / "scores.db", {}, CapOf50);
    std::vector<ClientSocket> crowd;
    for (int i = 0; i < Cap; ++i) {
        crowd.emplace_back(server.port(), true);
        crowd.back().send(GetParam().sends);
    }
    // Long enough, even under a sanitizer, for the server to write all the
    // replies that the kernel will hold.
    std::this_thread::sleep_for(1500ms);
    expectTenServedWithinASecondEach(server.port(), GetParam().what);
    EXPECT_EQ(server.log(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Crowds, FullHouseTest,
    ::testing::Values(
        // 27 KB of requests, whose replies come to megabytes.
        CrowdCase{"PipeliningNonReaders", repeated("GET / HTTP/1.1\r\nHost: x\r\n\r\n", 1000)},
        CrowdCase{"OneHttp10RequestThenSilence", "GET /scores.json HTTP/1.0\r\n\r\n"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(FullHouse, AClientThatTakesFiftyMsToSendIsServedWhileNonReadersReconnectEverySecond) {
    // 100 clients pipeline requests they never read and connect again every
    // second, so each slot soon holds one that has moved kilobytes and then
    // stalled. A newcomer that has not sent its request yet has moved nothing;
    // it must still keep its place over them, and be served nine times in ten.
    TempDir dir;
    ChildServer server(dir.path() / "scores.db", {}, CapOf50);
    const std::string burst = repeated("GET /scores.json HTTP/1.1\r\nHost: x\r\n\r\n", 1000);
    std::atomic<bool> attacking{true};
    std::thread attacker([&] {
        constexpr int Attackers = 100;
        std::vector<int> fds(Attackers, -1);
        for (int i = 0; attacking; i = (i + 1) % Attackers) {
            if (fds[i] >= 0) {
                ::close(fds[i]);
            }
            fds[i] = connectQuickly(server.port(), burst, 100ms, true);
            std::this_thread::sleep_for(10ms);
        }
        for (const int fd : fds) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    });
    // Every attacker has connected at least once.
    std::this_thread::sleep_for(1500ms);
    constexpr int Tries = 20;
    int served = 0;
    for (int i = 0; i < Tries; ++i) {
        try {
            RawConnection honest(server.port());
            std::this_thread::sleep_for(50ms);
            honest.send("GET /scores.json HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
            served += honest.readReply().result() == http::status::ok ? 1 : 0;
        } catch (const std::exception&) {
            // Closed to make room before it was answered.
        }
    }
    attacking = false;
    attacker.join();
    EXPECT_GE(served, Tries * 9 / 10);
    std::cout << "[ timing ] a client pausing 50 ms before its request was served " << served
              << " times in " << Tries << "\n";
}

// A game submission whose head is padded to about 4 KB.
std::string paddedSubmission() {
    std::string post = formRequest(GameClient::body("steady", "abc", "Steady", 12, 34));
    post.insert(post.find("\r\n") + 2, "X-Pad: " + std::string(4000, 'p') + "\r\n");
    return post;
}

TEST(FullHouse, ASteadyKilobyteASecondGetsThroughWhileAttackersConnectAsFastAsTheyCan) {
    // Attackers that open connections in a tight loop, each sending a line and
    // then nothing, take one another's places; a client that keeps sending at
    // 1 KB/s keeps its own and is answered while the attack goes on.
    TempDir dir;
    ChildServer server(dir.path() / "scores.db", {}, CapOf50);
    std::atomic<bool> attacking{true};
    std::atomic<long> opened{0};
    std::thread attacker([&] {
        // The oldest are let go past a few hundred: the server closed them long ago.
        std::deque<int> open;
        const auto end = steady_clock::now() + 10s;
        while (steady_clock::now() < end) {
            const int fd = connectQuickly(server.port(), "GET / HTTP/1.1\r\nHost: x\r\n", 100ms);
            if (fd < 0) {
                continue;
            }
            ++opened;
            open.push_back(fd);
            if (open.size() > 300) {
                ::close(open.front());
                open.pop_front();
            }
        }
        for (const int fd : open) {
            ::close(fd);
        }
        attacking = false;
    });
    std::this_thread::sleep_for(500ms);

    const std::string post = paddedSubmission();
    const auto start = steady_clock::now();
    std::string reply;
    bool answeredDuringAttack = false;
    try {
        RawConnection honest(server.port());
        for (std::size_t at = 0; at < post.size(); at += 100) {
            honest.send(post.substr(at, 100));
            std::this_thread::sleep_for(100ms);
        }
        reply = honest.readReply().body();
        answeredDuringAttack = attacking;
    } catch (const std::exception& error) {
        ADD_FAILURE() << "the honest client lost its connection: " << error.what();
    }
    const auto took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
    attacker.join();
    EXPECT_NE(reply.find("Thank you, Steady!"), std::string::npos) << reply;
    EXPECT_TRUE(answeredDuringAttack);
    std::cout << "[ timing ] " << post.size() << " bytes at 1 KB/s answered in " << took.count()
              << " ms while " << opened << " attacking connections were opened in 10 s\n";
}

struct FileLimitCase {
    const char* what;
    std::uint64_t soft;
    std::uint64_t hard;
    // What the server logs at start: empty when the cap fits.
    std::string log;
};

void PrintTo(const FileLimitCase& c, std::ostream* os) {
    *os << c.what;
}

class FileLimitTest : public ::testing::TestWithParam<FileLimitCase> {};

// The soft open-file limit of a running process.
std::string softFileLimit(pid_t pid) {
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    std::string line;
    while (std::getline(limits, line)) {
        if (line.starts_with("Max open files")) {
            return std::to_string(std::stoull(line.substr(std::string("Max open files").size())));
        }
    }
    return "none";
}

TEST_P(FileLimitTest, TheCapFitsTheLimitAndAProbeIsServedDuringASlowlorisFlood) {
    // The default cap of 512 above `ulimit -n`: the soft limit is raised to the
    // hard one, and where that is still too low the cap comes down, in one line
    // of log. Either way 300 slowloris clients never leave the server without a
    // descriptor for the next client.
    TempDir dir;
    ChildServer server(dir.path() / "scores.db", {}, {}, GetParam().soft, GetParam().hard);
    EXPECT_EQ(server.log(), GetParam().log);
    EXPECT_EQ(softFileLimit(server.pid()), std::to_string(GetParam().hard));
    std::vector<ClientSocket> flood;
    for (int i = 0; i < 300; ++i) {
        flood.emplace_back(server.port());
        flood.back().send("GET / HTTP/1.1\r\nHost: x\r\nX-Slow: ");
    }
    const auto took = probe(server.port());
    EXPECT_LT(took, 1s);
    std::cout << "[ timing ] " << GetParam().what << ": probe served in " << took.count()
              << " ms\n";
}

INSTANTIATE_TEST_SUITE_P(
    Limits, FileLimitTest,
    ::testing::Values(FileLimitCase{"SoftLimitRaised", 100, 4096, ""},
                      FileLimitCase{"HardLimitLowersTheCap", 200, 200,
                                    "skarrow-scores: serving at most 168 connections instead of "
                                    "512, below the open file limit of 200\n"}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
