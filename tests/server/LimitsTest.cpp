// SPDX-License-Identifier: GPL-3.0-or-later
#include "GameClient.h"
#include "RawConnection.h"
#include "SocketClients.h"
#include "TestServer.h"
#include "common/Protocol.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

namespace {

namespace http = boost::beast::http;
using namespace std::chrono_literals;

constexpr std::size_t Limit = 8 * 1024;

// A GET / whose header, request line and blank line included, is `size` bytes.
std::string headerOfSize(std::size_t size) {
    const std::string head = "GET / HTTP/1.1\r\nHost: x\r\nX-Pad: ";
    const std::string tail = "\r\n\r\n";
    return head + std::string(size - head.size() - tail.size(), 'p') + tail;
}

std::string postWithBodyOfSize(std::size_t size) {
    return formRequest("user=" + std::string(size - 5, 'u'));
}

struct LimitCase {
    const char* what;
    std::string request;
    http::status status;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.what;
}

class RequestLimitTest : public ::testing::TestWithParam<LimitCase> {
protected:
    TestServer server;
};

TEST_P(RequestLimitTest, AnswersWithItsStatus) {
    // A request header over 8 KiB gets 431, a body over 8 KiB 413; at 8 KiB
    // exactly the request is still read and judged on its content.
    RawConnection connection(server.port());
    connection.send(GetParam().request);
    EXPECT_EQ(connection.readReply().result(), GetParam().status);
}

const LimitCase LimitCases[] = {
    {"HeaderOf8KiB", headerOfSize(Limit), http::status::ok},
    {"HeaderOver8KiB", headerOfSize(Limit + 1), http::status::request_header_fields_too_large},
    {"LongRequestLineAndFields",
     "GET /" + std::string(5000, 'a') + " HTTP/1.1\r\nX-Pad: " + std::string(5000, 'p') +
         "\r\n\r\n",
     http::status::request_header_fields_too_large},
    {"HugeHeaderLine", "GET /" + std::string(20'000, 'a') + " HTTP/1.1\r\n\r\n",
     http::status::request_header_fields_too_large},
    {"BodyOf8KiB", postWithBodyOfSize(Limit), http::status::bad_request},
    {"BodyOver8KiB", postWithBodyOfSize(Limit + 1), http::status::payload_too_large},
    {"ChunkedBodyOver8KiB",
     "POST /skar/page.php HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
     "Content-Type: application/x-www-form-urlencoded\r\n\r\n2001\r\n" +
         std::string(Limit + 1, 'u') + "\r\n0\r\n\r\n",
     http::status::payload_too_large},
    {"ChunkedWithAnExtensionAndATrailer",
     "GET / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n1;name=value\r\na\r\n"
     "0\r\nX-Trailer: t\r\n\r\n",
     http::status::ok},
    {"TrailerOver4KiB",
     "GET / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n0\r\nX-Pad: " +
         std::string(4100, 'p') + "\r\n\r\n",
     http::status::payload_too_large},
    {"ChunkExtensionOver4KiB",
     "GET / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n1;" + std::string(4100, 'e') +
         "\r\na\r\n0\r\n\r\n",
     http::status::payload_too_large},
};

INSTANTIATE_TEST_SUITE_P(Sizes, RequestLimitTest, ::testing::ValuesIn(LimitCases),
                         [](const auto& info) { return std::string(info.param.what); });

// Each route of today, with what a body of exactly the limit gets on it.
struct RouteCase {
    const char* what;
    const char* method;
    const char* path;
    http::status atLimit;
};

void PrintTo(const RouteCase& c, std::ostream* os) {
    *os << c.what;
}

const RouteCase Routes[] = {
    {"Submission", "POST", "/skar/page.php", http::status::bad_request},
    {"Page", "GET", "/", http::status::ok},
    {"Json", "GET", "/scores.json", http::status::ok},
    {"NotFound", "POST", "/elsewhere", http::status::not_found},
};

class RouteLimitTest : public ::testing::TestWithParam<RouteCase> {
protected:
    static scores::ConnectionLimits shortTimeout() {
        scores::ConnectionLimits limits;
        limits.idleTimeout = 400ms;
        return limits;
    }

    static std::string head(std::string_view framing) {
        return std::string(GetParam().method) + " " + GetParam().path +
               " HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n" +
               std::string(framing) + "\r\n";
    }

    TestServer server{shortTimeout()};
};

TEST_P(RouteLimitTest, TheRoutesBodyLimitHoldsForADeclaredAndAChunkedBody) {
    // The router chooses a request's limits once its head is in: on every
    // route of today a body over 8 KiB gets the 413 it always got, refused
    // from its Content-Length alone, and a body of 8 KiB is read whole and
    // judged on its content.
    RawConnection declared(server.port());
    declared.send(head("Content-Length: " + std::to_string(Limit + 1) + "\r\n"));
    const auto refused = declared.readReply();
    EXPECT_EQ(refused.result(), http::status::payload_too_large);
    EXPECT_EQ(refused.body(), "The request body is larger than 8192 bytes\n");
    EXPECT_TRUE(declared.closedByServer());

    RawConnection chunked(server.port());
    chunked.send(head("Transfer-Encoding: chunked\r\n") + "2001\r\n" + std::string(Limit + 1, 'u') +
                 "\r\n0\r\n\r\n");
    EXPECT_EQ(chunked.readReply().result(), http::status::payload_too_large);

    RawConnection atLimit(server.port());
    atLimit.send(head("Content-Length: " + std::to_string(Limit) + "\r\n") +
                 "user=" + std::string(Limit - 5, 'u'));
    EXPECT_EQ(atLimit.readReply().result(), GetParam().atLimit);
}

TEST_P(RouteLimitTest, TheRoutesTimeOutEndsARequestWhoseBodyStalls) {
    // Once the head is in, the route's time-out bounds the rest: a body that
    // stops arriving loses the connection, without a reply.
    RawConnection connection(server.port());
    connection.send(head("Content-Length: 100\r\n") + "user=");
    EXPECT_TRUE(connection.closedByServer());
}

INSTANTIATE_TEST_SUITE_P(Routes, RouteLimitTest, ::testing::ValuesIn(Routes),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(RequestLimits, AnOversizedBodyIsRefusedFromItsContentLengthBeforeItIsSent) {
    // The declared length alone is enough to refuse, so a client is not made to
    // upload what will be thrown away.
    TestServer server;
    RawConnection connection(server.port());
    connection.send("POST /skar/page.php HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000\r\n"
                    "Content-Type: application/x-www-form-urlencoded\r\n\r\n");
    EXPECT_EQ(connection.readReply().result(), http::status::payload_too_large);
    EXPECT_TRUE(connection.closedByServer());
}

TEST(RequestLimits, TheRefusalNamesTheLimitTheServerWasGiven) {
    scores::ConnectionLimits limits;
    limits.headerBytes = 1024;
    limits.bodyBytes = 512;
    TestServer server(limits);
    RawConnection header(server.port());
    header.send(headerOfSize(1025));
    const auto headerReply = header.readReply();
    EXPECT_EQ(headerReply.result(), http::status::request_header_fields_too_large);
    EXPECT_NE(headerReply.body().find("larger than 1024 bytes"), std::string::npos)
        << headerReply.body();
    RawConnection body(server.port());
    body.send(postWithBodyOfSize(513));
    const auto bodyReply = body.readReply();
    EXPECT_EQ(bodyReply.result(), http::status::payload_too_large);
    EXPECT_NE(bodyReply.body().find("larger than 512 bytes"), std::string::npos)
        << bodyReply.body();
}

TEST(ConnectionErrors, AnExceptionInOneConnectionEndsItAloneWithAReplyAndOneLogLine) {
    // Beast throws a length error on a trailer field over 64 KiB once the
    // framing limit lets one through: that client gets its 400, the error is
    // logged once, and a request under way on another connection is answered.
    scores::ConnectionLimits limits;
    limits.framingBytes = 256 * 1024;
    std::ostringstream log;
    auto* const standardError = std::cerr.rdbuf(log.rdbuf());
    {
        TestServer server(limits);
        RawConnection other(server.port());
        other.send("GET /scores.json HTTP/1.1\r\nHost: x\r\n");
        RawConnection attacker(server.port());
        attacker.send(
            "POST /skar/page.php HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
            "1\r\na\r\n0\r\nX-Long: " +
            std::string(66'000, 'a') + "\r\n\r\n");
        EXPECT_EQ(attacker.readReply().result(), http::status::bad_request);
        EXPECT_TRUE(attacker.closedByServer());
        other.send("\r\n");
        EXPECT_EQ(other.readReply().result(), http::status::ok);
        EXPECT_EQ(exchange(server.port(), "GET / HTTP/1.0\r\n\r\n").result(), http::status::ok);
    }
    std::cerr.rdbuf(standardError);
    const std::string text = log.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("closed after an error"), std::string::npos) << text;
}

TEST(SlowClients, TheHeadHasAShorterDeadlineThanTheWholeRequest) {
    // A request's head must arrive within the head time-out, the whole request
    // within the longer idle time-out: a head still unfinished after the first
    // is dropped, a body still arriving after it is waited for.
    scores::ConnectionLimits limits;
    limits.headTimeout = 300ms;
    limits.idleTimeout = 5s;
    TestServer server(limits);
    RawConnection slowHead(server.port());
    slowHead.send("GET / HTTP/1.1\r\nHost: x\r\n");
    const std::string post = formRequest(GameClient::body("ann", "abc", "Ann", 1, 2));
    const std::size_t headEnd = post.find("\r\n\r\n") + 4;
    RawConnection slowBody(server.port());
    slowBody.send(post.substr(0, headEnd + 3));
    std::this_thread::sleep_for(600ms);
    EXPECT_TRUE(slowHead.closedByServer());
    slowBody.send(post.substr(headEnd + 3));
    EXPECT_EQ(slowBody.readReply().result(), http::status::ok);
}

class StalledClientTest : public ::testing::Test {
protected:
    static scores::ConnectionLimits shortTimeout() {
        scores::ConnectionLimits limits;
        limits.idleTimeout = 300ms;
        return limits;
    }

    TestServer server{shortTimeout()};
};

TEST_F(StalledClientTest, AClientThatStopsInTheMiddleOfARequestIsDropped) {
    // A request that does not arrive in full within the timeout loses its connection.
    RawConnection header(server.port());
    header.send("POST /skar/page.php HTTP/1.1\r\nHost: x\r\n");
    RawConnection body(server.port());
    body.send("POST /skar/page.php HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nuser=");
    EXPECT_TRUE(header.closedByServer());
    EXPECT_TRUE(body.closedByServer());
}

TEST_F(StalledClientTest, AClientTricklingItsHeaderIsDroppedAtTheSameDeadline) {
    // The timeout covers the whole request, not each read: one byte every 50 ms
    // does not keep a connection open.
    RawConnection connection(server.port());
    const std::string request = headerOfSize(200);
    std::size_t sent = 0;
    try {
        for (; sent < request.size(); ++sent) {
            connection.send(request.substr(sent, 1));
            std::this_thread::sleep_for(50ms);
        }
    } catch (const boost::system::system_error&) {
        // The server has closed the connection: the send that follows fails.
    }
    EXPECT_LT(sent, request.size());
    EXPECT_TRUE(connection.closedByServer());
}

TEST_F(StalledClientTest, AnIdleKeptAliveConnectionIsClosed) {
    // After a reply, a connection with no next request is closed after the timeout.
    RawConnection connection(server.port());
    connection.send("GET /scores.json HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(connection.readReply().result(), http::status::ok);
    EXPECT_TRUE(connection.closedByServer());
}

TEST(SlowClients, AReplyNotTakenWithinTheWriteTimeoutLosesItsConnection) {
    // A client that sends pipelined requests and never reads holds its slot
    // and its unsent replies for the write time-out alone, far less than the
    // time-out for a whole request.
    scores::ConnectionLimits limits;
    limits.writeTimeout = 300ms;
    TestServer server(limits);
    ClientSocket reader(server.port(), true);
    std::string pages;
    for (int i = 0; i < 1000; ++i) {
        pages += "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    }
    reader.send(pages);
    std::this_thread::sleep_for(1500ms);
    // Closed with replies unsent, the server resets the connection: a send fails.
    EXPECT_THROW(
        {
            reader.send("x");
            std::this_thread::sleep_for(100ms);
            reader.send("x");
        },
        std::system_error);
}

TEST(SlowClients, AClientSilentAfterItsLastReplyIsClosedWithoutWaitingTheDrainOut) {
    // After the reply to an HTTP/1.0 request the server reads what the client
    // may still send before it closes; a client that sends nothing is closed
    // after a moment's quiet, not after the full two seconds.
    TestServer server;
    RawConnection connection(server.port());
    connection.send("GET /scores.json HTTP/1.0\r\n\r\n");
    EXPECT_EQ(connection.readReply().result(), http::status::ok);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(connection.closedByServer());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST(ManyClients, AStalledClientDoesNotHoldUpTwoHundredOthersOpenAtOnce) {
    // Connections are served side by side: with one client stuck halfway and 200
    // others connected at the same time, every other one gets its reply.
    TestServer server;
    RawConnection stuck(server.port());
    stuck.send("POST /skar/page.php HTTP/1.1\r\nHost: x\r\nContent-Length: 500\r\n\r\nuser=");

    constexpr int Clients = 200;
    std::vector<std::unique_ptr<RawConnection>> clients;
    std::vector<std::string> requests;
    for (int i = 0; i < Clients; ++i) {
        clients.push_back(std::make_unique<RawConnection>(server.port()));
        requests.push_back(
            formRequest(GameClient::body("user" + std::to_string(i), "abc", "Many", i + 1, 0)));
    }
    // Half of every request first, so that all of them are open and unfinished together.
    for (int i = 0; i < Clients; ++i) {
        clients[i]->send(requests[i].substr(0, requests[i].size() / 2));
    }
    for (int i = 0; i < Clients; ++i) {
        clients[i]->send(requests[i].substr(requests[i].size() / 2));
    }
    for (int i = 0; i < Clients; ++i) {
        const auto reply = clients[i]->readReply();
        EXPECT_EQ(reply.result(), http::status::ok) << i;
    }
    EXPECT_EQ(queryDb(server.dbPath(), "SELECT COUNT(*) FROM submissions"),
              std::to_string(Clients));
}

TEST(ManyClients, GameClientsPostingFromSeveralThreadsAreAllStored) {
    // Several players submitting at the same time with the game's own client
    // each get their thanks, and every submission is kept.
    TestServer server;
    constexpr int Threads = 4;
    constexpr int PostsEach = 25;
    std::vector<std::vector<std::string>> bodies(Threads);
    for (int t = 0; t < Threads; ++t) {
        for (int i = 0; i < PostsEach; ++i) {
            bodies[t].push_back(
                GameClient::body("t" + std::to_string(t), "abc", "Thread", i + 1, 0));
        }
    }
    std::vector<int> thanked(Threads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            scoresend::HttpClient client;
            for (const auto& body : bodies[t]) {
                const auto reply =
                    client.post("127.0.0.1", server.port(), scoresend::SubmitPath, body);
                if (reply.find("! Your scores are in.") != std::string::npos) {
                    ++thanked[t];
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < Threads; ++t) {
        EXPECT_EQ(thanked[t], PostsEach) << t;
    }
    EXPECT_EQ(queryDb(server.dbPath(), "SELECT COUNT(*) FROM submissions"),
              std::to_string(Threads * PostsEach));
}

} // namespace
