// SPDX-License-Identifier: GPL-3.0-or-later
// What an attacker sends the real skarrow-scores process, one case per fresh
// server: the reply it gets, that the next well-behaved client is still
// served, and how much memory the attack made the server take.
#include "ChildServer.h"
#include "GameClient.h"
#include "RawConnection.h"
#include "support/TempDir.h"

#include <algorithm>
#include <arpa/inet.h>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace http = boost::beast::http;
using testing_support::TempDir;
using namespace std::chrono_literals;

// "Within a few MiB of idle": every limit together keeps one client under
// 16 KiB of buffers, so the bound leaves room for the allocator, not for a leak.
constexpr long MaxGrowthKiB = 4 * 1024;
// What a streaming attacker offers to send: far more than any limit.
constexpr std::size_t Flood = 256u << 20;

constexpr std::string_view ChunkedPost = "POST /skar/page.php HTTP/1.1\r\nHost: x\r\n"
                                         "Content-Type: application/x-www-form-urlencoded\r\n"
                                         "Transfer-Encoding: chunked\r\n\r\n";

struct HostileCase {
    const char* what;
    std::string head;
    // Sent over and over after head, up to Flood bytes or until the server
    // stops taking them; then tail.
    std::string filler;
    std::string tail;
    // The status of the first reply; 0: the server closes without one.
    int status;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.what;
}

std::string chunked(std::string_view rest) {
    return std::string(ChunkedPost) + std::string(rest);
}

// One connection made with plain sockets, so that one thread can keep sending
// while another reads the reply.
class Attacker {
public:
    explicit Attacker(std::uint16_t port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            throw std::runtime_error("cannot connect");
        }
        const timeval timeout{10, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    }
    ~Attacker() { close(fd_); }

    // Sends the case while reading the first reply; returns its status, 0 when
    // the server closed without one, -1 when none came within 10 s.
    int run(const HostileCase& c) {
        std::thread sender([&] { sendCase(c); });
        const int status = readStatus();
        shutdown(fd_, SHUT_RDWR);
        sender.join();
        return status;
    }

    std::size_t sent() const { return sent_; }

private:
    bool sendAll(std::string_view bytes) {
        while (!bytes.empty()) {
            const auto n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            sent_ += static_cast<std::size_t>(n);
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    void sendCase(const HostileCase& c) {
        if (!sendAll(c.head)) {
            return;
        }
        if (!c.filler.empty()) {
            std::string block;
            while (block.size() < 64 * 1024) {
                block += c.filler;
            }
            for (std::size_t filled = 0; filled < Flood; filled += block.size()) {
                if (!sendAll(block)) {
                    return;
                }
            }
        }
        sendAll(c.tail);
    }

    int readStatus() {
        http::response_parser<http::string_body> parser;
        std::string received;
        char chunk[4096];
        for (;;) {
            const auto n = recv(fd_, chunk, sizeof chunk, 0);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return -1;
            }
            if (n <= 0) {
                return 0;
            }
            received.append(chunk, static_cast<std::size_t>(n));
            boost::beast::error_code error;
            parser.put(boost::asio::buffer(received), error);
            if (parser.is_header_done()) {
                return parser.get().result_int();
            }
            if (error && error != http::error::need_more) {
                return -2;
            }
        }
    }

    int fd_;
    std::size_t sent_ = 0;
};

class HostileRequestTest : public ::testing::TestWithParam<HostileCase> {
protected:
    // Everything a normal start touches once: the pages, a submission, the database.
    void warmUp() {
        EXPECT_EQ(exchange(server.port(), "GET / HTTP/1.0\r\n\r\n").result(), http::status::ok);
        EXPECT_EQ(
            exchange(server.port(), formRequest(GameClient::body("warm", "abc", "Warm", 10, 20)))
                .result(),
            http::status::ok);
    }

    TempDir dir;
    ChildServer server{dir.path() / "scores.db"};
};

TEST_P(HostileRequestTest, GetsItsReplyWhileTheServerGoesOnInLittleMemory) {
    // No request ends the server or makes it hold more than a few MiB: each
    // gets its 4xx (or its reply) at once, and the next client is served.
    warmUp();
    const long idleKiB = server.peakRssKiB();

    Attacker attacker(server.port());
    EXPECT_EQ(attacker.run(GetParam()), GetParam().status) << server.log();

    const auto next = exchange(server.port(),
                               "GET /scores.json HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(next.result(), http::status::ok);
    EXPECT_NE(next.body().find("\"user\":\"warm\""), std::string::npos) << next.body();

    const long growthKiB = server.peakRssKiB() - idleKiB;
    std::cout << "[ memory ] " << GetParam().what << ": " << attacker.sent() / 1024
              << " KiB sent, peak RSS " << server.peakRssKiB() << " KiB, " << growthKiB
              << " KiB over idle\n";
    RecordProperty("sent_kib", static_cast<int>(attacker.sent() / 1024));
    RecordProperty("peak_rss_growth_kib", static_cast<int>(growthKiB));
    EXPECT_LT(growthKiB, MaxGrowthKiB);
    EXPECT_EQ(server.log(), "");
}

const HostileCase HostileCases[] = {
    // Chunked coding: trailers, extensions and sizes.
    {"TrailerWithOneFieldOf66KB", chunked("1\r\na\r\n0\r\nX-Long: " + std::string(66'000, 'a')), "",
     "\r\n\r\n", 413},
    {"EndlessTrailerField", chunked("1\r\na\r\n0\r\nX-Long: "), "a", "", 413},
    {"EndlessTrailerOfSmallFields", chunked("1\r\na\r\n0\r\n"), "X-T: v\r\n", "", 413},
    {"EndlessChunkExtension", chunked("1;"), "e", "", 413},
    {"ChunkExtensionsOnEveryChunk", chunked(""), "1;name=value\r\na\r\n", "", 413},
    {"ChunkSizeOfEndlessZeros", chunked(""), "0", "", 413},
    {"HugeChunkSize", chunked("FFFFFFFFFFFFFFFF\r\n"), "u", "", 413},
    {"ChunkSizeOverflowing64Bits", chunked("1FFFFFFFFFFFFFFFF\r\n"), "", "", 400},
    {"ManyTinyChunks", chunked(""), "1\r\na\r\n", "", 413},
    {"EndlessChunkedBody", chunked(""), "1000\r\n" + std::string(0x1000, 'u') + "\r\n", "", 413},
    // The head.
    {"EndlessRequestLine", "GET /", "a", "", 431},
    {"EndlessHeaderField", "GET / HTTP/1.1\r\nX-Long: ", "a", "", 431},
    {"EndlessHeaders", "GET / HTTP/1.1\r\n", "X-Header: value\r\n", "", 431},
    {"ObsFoldedHeader", "GET / HTTP/1.1\r\nHost: x\r\nX-Folded: a\r\n b\r\n\r\n", "", "", 400},
    {"SpaceBeforeColon", "POST /skar/page.php HTTP/1.1\r\nTransfer-Encoding : chunked\r\n\r\n", "",
     "", 400},
    // The start of a TLS ClientHello, NUL bytes included.
    {"NotHttp", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11), "", "", 400},
    {"Http2Preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", "", "", 400},
    // Body length.
    {"EndlessBodyWithContentLength",
     "POST /skar/page.php HTTP/1.1\r\nHost: x\r\nContent-Length: 300000000\r\n\r\n", "u", "", 413},
    {"ContentLengthNotANumber", "POST /skar/page.php HTTP/1.1\r\nContent-Length: ten\r\n\r\n", "",
     "", 400},
    {"NegativeContentLength", "POST /skar/page.php HTTP/1.1\r\nContent-Length: -1\r\n\r\n", "", "",
     400},
    {"ContentLengthOver64Bits",
     "POST /skar/page.php HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", "", "",
     400},
    {"TwoDifferentContentLengths",
     "POST /skar/page.php HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nuser=x", "", "",
     400},
    {"ContentLengthAndChunked",
     "POST /skar/page.php HTTP/1.1\r\nContent-Length: 6\r\nTransfer-Encoding: chunked\r\n\r\n"
     "0\r\n\r\n",
     "", "", 400},
    {"ChunkedAndContentLength",
     "POST /skar/page.php HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 6\r\n\r\n"
     "0\r\n\r\n",
     "", "", 400},
    // Many requests on one connection, none of whose replies is read.
    {"PipelinedFlood", "", "GET /scores.json HTTP/1.1\r\nHost: x\r\n\r\n", "", 200},
    {"PipelinedFloodOfRefusals", "", "POST /skar/page.php HTTP/1.1\r\nContent-Length: 1\r\n\r\nx",
     "", 400},
};

INSTANTIATE_TEST_SUITE_P(Attacks, HostileRequestTest, ::testing::ValuesIn(HostileCases),
                         [](const auto& info) { return std::string(info.param.what); });

struct CrowdCase {
    const char* what;
    std::vector<std::string> options;
    int halfSent;
};

void PrintTo(const CrowdCase& c, std::ostream* os) {
    *os << c.what;
}

class SlowClientCrowdTest : public ::testing::TestWithParam<CrowdCase> {};

TEST_P(SlowClientCrowdTest, AWellBehavedClientIsServedWithinASecond) {
    // Hundreds of clients that send half a request and stall, up to and past
    // the connection cap, do not keep a client that sends its request at once
    // from its reply.
    TempDir dir;
    ChildServer server(dir.path() / "scores.db", {}, GetParam().options);
    std::vector<std::unique_ptr<RawConnection>> stalled;
    const std::string post = formRequest(GameClient::body("slow", "abc", "Slow", 1, 2));
    for (int i = 0; i < GetParam().halfSent; ++i) {
        stalled.push_back(std::make_unique<RawConnection>(server.port()));
        // Half stall in the head, half in the body.
        stalled.back()->send(i % 2 == 0 ? "GET / HTTP/1.1\r\nHost: x\r\nX-Slow: "
                                        : post.substr(0, post.size() - 5));
    }
    const auto start = std::chrono::steady_clock::now();
    GameClient client(server.port());
    const auto reply = client.submit("quick", "abc", "Quick", 5, 6);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_NE(reply.find("Thank you, Quick!"), std::string::npos) << reply;
    EXPECT_LT(took, 1s);
    std::cout << "[ timing ] " << GetParam().what << ": served in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
}

INSTANTIATE_TEST_SUITE_P(
    Crowds, SlowClientCrowdTest,
    ::testing::Values(CrowdCase{"ThreeHundredUnderTheDefaultCap", {}, 300},
                      CrowdCase{"ThreeHundredPastACapOf100", {"--max-connections", "100"}, 300}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(SlowClientCrowd, PastTheCapTheClientThatHasWaitedLongestIsClosed) {
    // At the cap a newcomer takes the place of one of the connections that have
    // moved as few bytes lately as the others: the one that has held its slot
    // longest, and that one is closed.
    TempDir dir;
    ChildServer server(dir.path() / "scores.db", {}, {"--max-connections", "3"});
    std::vector<std::unique_ptr<RawConnection>> stalled;
    for (int i = 0; i < 3; ++i) {
        stalled.push_back(std::make_unique<RawConnection>(server.port()));
        stalled.back()->send("GET / HTTP/1.1\r\n");
    }
    const auto reply = exchange(
        server.port(), "GET /scores.json HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(reply.result(), http::status::ok);
    EXPECT_TRUE(stalled.front()->closedByServer());
    // The later ones still have their place: they are answered once they finish.
    stalled.back()->send("Host: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(stalled.back()->readReply().result(), http::status::ok);
}

} // namespace
