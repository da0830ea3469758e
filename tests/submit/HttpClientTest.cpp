// SPDX-License-Identifier: GPL-3.0-or-later
// Boost.Asio 1.74 fails to compile once a namespace called submit is
// declared, so its headers come before ours.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
// This line keeps clang-format from sorting our headers above them.
#include "LoopbackServer.h"
#include "common/ReplayUpload.h"
#include "submit/FormBody.h"
#include "submit/HttpClient.h"
#include "support/StalledResolver.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using scoresend::HttpClient;
using scoresend::HttpError;
using scoresend::HttpLimits;
using tcp = boost::asio::ip::tcp;

namespace {

constexpr std::string_view Page = "/skar/page.php";

// The request's header as the game writes it: the form post's unless told.
std::string Header(std::uint16_t port, std::size_t contentLength, const std::string& cookie = {},
                   const std::string& path = "/skar/page.php",
                   const std::string& type = "application/x-www-form-urlencoded") {
    return "POST " + path + " HTTP/1.0\r\n" +
           "Connection: keep-alive\r\n"
           "Content-Type: " +
           type +
           "\r\n"
           "Content-Length: " +
           std::to_string(contentLength) +
           "\r\n"
           "Host: localhost:" +
           std::to_string(port) +
           "\r\n"
           "Accept: text/html, */*\r\n"
           "Referer: SKAR GAME\r\n"
           "User-Agent: SKAR GAME\r\n" +
           (cookie.empty() ? "" : "Cookie: " + cookie + "\r\n") + "\r\n";
}

// What the player sees: the body returned, or the error's text.
struct Outcome {
    bool failed;
    std::string text;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
    const std::string shown =
        outcome.text.size() > 200 ? outcome.text.substr(0, 200) + "..." : outcome.text;
    return out << (outcome.failed ? "error box: " : "information box: ") << '"' << shown << '"';
}

Outcome Post(HttpClient& client, std::uint16_t port, std::string_view body = "user=x") {
    try {
        return {false, client.post("localhost", port, Page, body)};
    } catch (const HttpError& e) {
        return {true, e.what()};
    }
}

// A port on which nothing listens.
std::uint16_t ClosedPort() {
    boost::asio::io_context context;
    tcp::acceptor probe(context, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
    return probe.local_endpoint().port();
}

} // namespace

TEST(HttpClient, SendsTheRequestLineHeaderAndFormBodyByteForByte) {
    // POST /skar/page.php HTTP/1.0, the header lines in their order and
    // spelling, the body exactly as built: blank as '+', '&', '=', '+', '%'
    // and 0xE9 as %XX, Content-Length counting the encoded bytes.
    LoopbackServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nThanks"}});
    const std::string body =
        scoresend::FormBody("Ren\xE9", "ZqAbC/dEf.012", "Jo Smith & Co =+%", 12345, -678);
    HttpClient client;

    EXPECT_EQ(Post(client, server.port(), body), (Outcome{false, "Thanks"}));

    const std::string expectedBody = "user=Ren%E9&pass=ZqAbC%2FdEf.012"
                                     "&name=Jo+Smith+%26+Co+%3D%2B%25&score1=12345&score2=-678";
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], Header(server.port(), 88) + expectedBody);
}

TEST(HttpClient, SendsBackTheCookiesOfAnEarlierReplyOnANewConnection) {
    // Cookies set by the page stay with the client and go out with every
    // later post; each post opens its own connection.
    LoopbackServer server({
        {"HTTP/1.1 200 OK\r\nSet-Cookie: session=abc123; Path=/\r\nContent-Length: 5\r\n\r\nfirst"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecond"},
    });
    HttpClient client;

    EXPECT_EQ(Post(client, server.port(), "user=a"), (Outcome{false, "first"}));
    EXPECT_EQ(Post(client, server.port(), "user=b"), (Outcome{false, "second"}));

    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[0], Header(server.port(), 6) + "user=a");
    EXPECT_EQ(server.requests()[1], Header(server.port(), 6, "session=abc123") + "user=b");
    EXPECT_NE(server.clientPorts()[0], server.clientPorts()[1]);
}

TEST(HttpClient, PostsToAnIPv6AddressAndKeepsItsCookies) {
    // The address goes out in brackets in the Host header, and the page's
    // cookie comes back on the next post as for a host name.
    std::optional<LoopbackServer> server;
    try {
        server.emplace(
            std::vector<LoopbackServer::Reply>{
                {"HTTP/1.1 200 OK\r\nSet-Cookie: s=1\r\nContent-Length: 5\r\n\r\nfirst"},
                {"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecond"}},
            boost::asio::ip::address_v6::loopback());
    } catch (const boost::system::system_error& e) {
        GTEST_SKIP() << "no IPv6 loopback here: " << e.what();
    }
    HttpClient client;
    EXPECT_EQ(client.post("::1", server->port(), Page, "user=a"), "first");
    EXPECT_EQ(client.post("::1", server->port(), Page, "user=b"), "second");

    ASSERT_EQ(server->requests().size(), 2u);
    const std::string host = "\r\nHost: [::1]:" + std::to_string(server->port()) + "\r\n";
    EXPECT_NE(server->requests()[0].find(host), std::string::npos) << server->requests()[0];
    EXPECT_NE(server->requests()[1].find("\r\nCookie: s=1\r\n"), std::string::npos)
        << server->requests()[1];
}

struct ReplyCase {
    const char* name;
    std::string reply;
    Outcome expected;
    enum { Answers, NeverAnswers, NotListening } server = Answers;
};

void PrintTo(const ReplyCase& c, std::ostream* out) {
    *out << c.name;
}

class HttpReply : public testing::TestWithParam<ReplyCase> {};

TEST_P(HttpReply, ShowsTheBodyOrFailsWithTheRightText) {
    // A 2xx without Location gives its body exactly; every other reply fails
    // with its status line; network trouble and limits fail with their own text.
    const ReplyCase& c = GetParam();
    HttpLimits limits;
    limits.exchangeTimeout = std::chrono::milliseconds(400);
    if (c.server == ReplyCase::NotListening) {
        HttpClient client(limits);
        EXPECT_EQ(Post(client, ClosedPort()), c.expected);
        return;
    }
    if (c.server == ReplyCase::Answers) {
        limits.exchangeTimeout = HttpLimits{}.exchangeTimeout;
    }
    LoopbackServer server({{c.reply, c.server == ReplyCase::Answers}});
    HttpClient client(limits);
    EXPECT_EQ(Post(client, server.port()), c.expected);
}

namespace {

const std::string MiB(1024 * 1024, 'x');
const std::string LongLine(8 * 1024 - std::string("X-Long: ").size(), 'a');
// A chunk line of 8 KiB: "5;x=" and the extension's value.
const std::string LongExtension(8 * 1024 - std::string("5;x=").size(), 'e');
const std::string ChunkedOk = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Table, HttpReply,
    testing::Values(
        ReplyCase{"ContinueThenOk",
                  "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nHello",
                  {false, "Hello"}},
        ReplyCase{"ProcessingIsNotSkipped",
                  "HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
                  {true, "HTTP/1.1 102 Processing"}},
        ReplyCase{"EarlyHintsAreNotSkipped",
                  "HTTP/1.1 103 Early Hints\r\nLink: </s.css>\r\n\r\n"
                  "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
                  {true, "HTTP/1.1 103 Early Hints"}},
        ReplyCase{"SwitchingProtocols",
                  "HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\n\r\n",
                  {true, "HTTP/1.1 101 Switching Protocols"}},
        ReplyCase{"Latin1StatusLine",
                  "HTTP/1.1 503 Indisponible \xE0 pr\xE9sent\r\nContent-Length: 0\r\n\r\n",
                  {true, "HTTP/1.1 503 Indisponible \xC3\xA0 pr\xC3\xA9sent"}},
        ReplyCase{"ContentLength",
                  "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 31\r\n\r\n"
                  "<html><b>Saved</b>\r\n\t\xE9</html>\r\n",
                  {false, "<html><b>Saved</b>\r\n\t\xE9</html>\r\n"}},
        ReplyCase{"Chunked",
                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                  "5\r\nHello\r\n8\r\n, world!\r\n0\r\n\r\n",
                  {false, "Hello, world!"}},
        ReplyCase{"ChunkExtensionsAndTrailer",
                  ChunkedOk + "5;name=value;q=\"x y\"\r\nHello\r\n0;last\r\nX-Sum: 5\r\n\r\n",
                  {false, "Hello"}},
        ReplyCase{"ChunkLineAtTheLimit",
                  ChunkedOk + "5;x=" + LongExtension + "\r\nHello\r\n0\r\n\r\n",
                  {false, "Hello"}},
        ReplyCase{"ChunkLineOverTheLimit",
                  ChunkedOk + "5;x=" + LongExtension + "e\r\nHello\r\n0\r\n\r\n",
                  {true, "The score server sent a chunk line that is too long"}},
        ReplyCase{"LaterChunkLineOverTheLimit",
                  ChunkedOk + "2\r\nHe\r\n3;x=" + LongExtension + "e\r\nllo\r\n0\r\n\r\n",
                  {true, "The score server sent a chunk line that is too long"}},
        ReplyCase{"LastChunkLineOverTheLimit",
                  ChunkedOk + "5\r\nHello\r\n0;x=" + LongExtension + "e\r\n\r\n",
                  {true, "The score server sent a chunk line that is too long"}},
        ReplyCase{"TrailerLineAtTheLimit",
                  ChunkedOk + "5\r\nHello\r\n0\r\nX-Long: " + LongLine + "\r\n\r\n",
                  {false, "Hello"}},
        ReplyCase{"EmptyBodyWithALongTrailer",
                  ChunkedOk + "0\r\nX-Long: " + LongLine + "\r\nX-Two: 2\r\n\r\n",
                  {false, ""}},
        ReplyCase{"TrailerLineOverTheLimit",
                  ChunkedOk + "5\r\nHello\r\n0\r\nX-Long: " + LongLine + "a\r\n\r\n",
                  {true, "The score server sent a header line that is too long"}},
        ReplyCase{
            "UntilClose", "HTTP/1.0 200 OK\r\n\r\nline 1\r\nline 2", {false, "line 1\r\nline 2"}},
        ReplyCase{"Created", "HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok", {false, "ok"}},
        ReplyCase{"NoContent", "HTTP/1.1 204 No Content\r\n\r\n", {false, ""}},
        ReplyCase{"EmptyBody", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", {false, ""}},
        ReplyCase{"OkWithLocation",
                  "HTTP/1.1 200 OK\r\nLocation: /elsewhere\r\nContent-Length: 2\r\n\r\nok",
                  {true, "HTTP/1.1 200 OK"}},
        ReplyCase{"MovedPermanently",
                  "HTTP/1.1 301 Moved Permanently\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n",
                  {true, "HTTP/1.1 301 Moved Permanently"}},
        ReplyCase{"Found",
                  "HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n",
                  {true, "HTTP/1.1 302 Found"}},
        ReplyCase{"NotModified",
                  "HTTP/1.1 304 Not Modified\r\n\r\n",
                  {true, "HTTP/1.1 304 Not Modified"}},
        ReplyCase{"Unauthorized",
                  "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"s\"\r\n"
                  "Content-Length: 0\r\n\r\n",
                  {true, "HTTP/1.1 401 Unauthorized"}},
        ReplyCase{"NotFound",
                  "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!",
                  {true, "HTTP/1.1 404 Not Found"}},
        ReplyCase{"ServerError",
                  "HTTP/1.0 500 Page Broke Down\r\n\r\nstack trace",
                  {true, "HTTP/1.0 500 Page Broke Down"}},
        ReplyCase{"HeaderLineAtTheLimit",
                  "HTTP/1.1 200 OK\r\nX-Long: " + LongLine + "\r\nContent-Length: 2\r\n\r\nok",
                  {false, "ok"}},
        ReplyCase{"HeaderLineOverTheLimit",
                  "HTTP/1.1 200 OK\r\nX-Long: " + LongLine + "a\r\nContent-Length: 2\r\n\r\nok",
                  {true, "The score server sent a header line that is too long"}},
        ReplyCase{"BodyAtTheLimit",
                  "HTTP/1.1 200 OK\r\nContent-Length: 1048576\r\n\r\n" + MiB,
                  {false, MiB}},
        ReplyCase{"BodyOverTheLimit",
                  "HTTP/1.1 200 OK\r\nContent-Length: 1048577\r\n\r\n" + MiB + "x",
                  {true, "The score server's reply is too long"}},
        ReplyCase{"UntilCloseBodyOverTheLimit",
                  "HTTP/1.1 200 OK\r\n\r\n" + MiB + "x",
                  {true, "The score server's reply is too long"}},
        ReplyCase{"ClosedWithoutReply",
                  "",
                  {true, "The score server closed the connection without a reply"}},
        ReplyCase{"ShortBody",
                  "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc",
                  {true, "The score server closed the connection before its reply was complete"}},
        ReplyCase{
            "NotHttp", "hello there\r\n\r\n", {true, "The score server's reply could not be read"}},
        ReplyCase{"NeverAnswers",
                  "",
                  {true, "The score server did not answer in time"},
                  ReplyCase::NeverAnswers},
        ReplyCase{"RefusedConnection",
                  "",
                  {true, "Could not connect to localhost: Connection refused"},
                  ReplyCase::NotListening}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST(HttpClient, GivesUpOnAConnectionTheServerNeverAccepts) {
    // The connection must stand within the connect time; a server whose
    // accept queue is full never completes it.
    boost::asio::io_context context;
    tcp::acceptor full(context);
    full.open(tcp::v4());
    full.bind(tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
    full.listen(0);
    tcp::socket queued(context);
    queued.connect(full.local_endpoint());

    HttpLimits limits;
    limits.connectTimeout = std::chrono::milliseconds(300);
    HttpClient client(limits);
    EXPECT_EQ(Post(client, full.local_endpoint().port()),
              (Outcome{true, "Could not connect to localhost: Connection timed out"}));
}

TEST(HttpClient, GivesUpOnANameThatIsNeverResolvedAtTheConnectDeadline) {
    // A name server that never answers ends the post when the connection
    // should have stood, with nothing sent, rather than when the system's
    // resolver gives up.
    LoopbackServer server({});
    const auto resolver = std::make_shared<testing_support::StalledResolver>();
    HttpLimits limits;
    limits.connectTimeout = std::chrono::milliseconds(300);
    HttpClient client(limits, resolver);
    auto outcome = std::async(std::launch::async,
                              [&client, port = server.port()] { return Post(client, port); });
    const bool ended = outcome.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    resolver->release();
    ASSERT_TRUE(ended) << "the post is still waiting for the name";
    EXPECT_EQ(outcome.get(),
              (Outcome{true, "Could not connect to localhost: Connection timed out"}));
    EXPECT_EQ(resolver->asked(), 1);
    EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, TheExchangeDeadlineAlsoBoundsTheNameLookUp) {
    // With an exchange deadline shorter than the connect time, the look-up
    // ends at the exchange deadline.
    const auto resolver = std::make_shared<testing_support::StalledResolver>();
    HttpLimits limits;
    limits.exchangeTimeout = std::chrono::milliseconds(200);
    HttpClient client(limits, resolver);
    const auto started = std::chrono::steady_clock::now();
    const Outcome outcome = Post(client, 80);
    const auto took = std::chrono::steady_clock::now() - started;
    resolver->release();
    EXPECT_EQ(outcome, (Outcome{true, "Could not connect to localhost: Connection timed out"}));
    EXPECT_LT(took, limits.connectTimeout);
}

TEST(HttpClient, LeavesAtMostTwoLookUpsBehindAndThenFailsAtOnce) {
    // A name server that never answers costs each post a look-up left behind
    // on a thread of its own, up to two for the resolver, whichever client
    // asked. A post that finds both still waiting fails at once without
    // asking again; a look-up that ends gives its place back.
    const auto resolver = std::make_shared<testing_support::StalledResolver>();
    HttpLimits limits;
    limits.connectTimeout = std::chrono::milliseconds(100);
    HttpClient client(limits, resolver);
    HttpClient second(limits, resolver);
    const Outcome timedOut{true, "Could not connect to localhost: Connection timed out"};
    const Outcome busy{true, "Could not resolve localhost: an earlier lookup has not answered"};

    EXPECT_EQ(Post(client, 80), timedOut);
    EXPECT_EQ(Post(client, 80), timedOut);
    for (int post = 0; post < 10; ++post) {
        EXPECT_EQ(Post(client, 80), busy) << "post " << post + 3;
    }
    EXPECT_EQ(Post(second, 80), busy);
    EXPECT_EQ(resolver->asked(), 2);

    // The look-ups end on their own threads; a post soon finds a place again.
    resolver->release();
    Outcome after = busy;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (after == busy && std::chrono::steady_clock::now() < giveUp) {
        after = Post(second, 80);
    }
    EXPECT_EQ(after, (Outcome{true, "Could not connect to localhost: released"}));
    EXPECT_EQ(resolver->asked(), 3);
}

TEST(HttpClient, AnAddressIsNotLookedUpAndTakesNoPlaceFromTheLookUps) {
    // Posts to a server given by its address, from several threads at once,
    // neither ask the name server nor find its places taken.
    const auto resolver = std::make_shared<testing_support::StalledResolver>();
    HttpLimits limits;
    limits.connectTimeout = std::chrono::milliseconds(100);
    HttpClient stalled(limits, resolver);
    const Outcome timedOut{true, "Could not connect to localhost: Connection timed out"};
    ASSERT_EQ(Post(stalled, 80), timedOut);
    ASSERT_EQ(Post(stalled, 80), timedOut);

    const std::uint16_t port = ClosedPort();
    std::vector<std::future<Outcome>> posts;
    for (int post = 0; post < 4; ++post) {
        posts.push_back(std::async(std::launch::async, [&resolver, port] {
            HttpClient client(HttpLimits{}, resolver);
            try {
                return Outcome{false, client.post("127.0.0.1", port, Page, "user=x")};
            } catch (const HttpError& e) {
                return Outcome{true, e.what()};
            }
        }));
    }
    for (auto& post : posts) {
        EXPECT_EQ(post.get(),
                  (Outcome{true, "Could not connect to 127.0.0.1: Connection refused"}));
    }
    EXPECT_EQ(resolver->asked(), 2);
    resolver->release();
}

TEST(SystemResolver, FindsTheLoopbackAddressOfLocalhost) {
    // The resolver every post uses by default gives numeric addresses the
    // client can connect to.
    const auto found = scoresend::SystemResolver()->resolve("localhost", 80);
    EXPECT_TRUE(found.error.empty()) << found.error;
    bool loopback = false;
    for (const std::string& address : found.addresses)
        loopback = loopback || address == "127.0.0.1" || address == "::1";
    EXPECT_TRUE(loopback);
}

struct HostileCase {
    const char* name;
    LoopbackServer::Reply reply;
    std::string expected;
};

void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.name;
}

class HostileReply : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileReply, EndsThePostWithinItsBoundsWithTheRightText) {
    // A peer that never stops sending, sends too slowly or stalls gets the
    // post failed by the exchange deadline or a size bound, never a post that
    // runs on or holds what it is sent.
    const HostileCase& c = GetParam();
    HttpLimits limits;
    limits.exchangeTimeout = std::chrono::milliseconds(1000);
    HttpClient client(limits);
    std::future<Outcome> outcome;
    // Destroyed before the future waits for the post: it ends the connection
    // of a post that has not ended on its own.
    LoopbackServer server({c.reply});
    outcome = std::async(std::launch::async,
                         [&client, port = server.port()] { return Post(client, port); });
    ASSERT_EQ(outcome.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the post is still running";
    EXPECT_EQ(outcome.get(), (Outcome{true, c.expected}));
}

namespace {

const std::string TimedOut = "The score server did not answer in time";
const std::string KiB64(64 * 1024, 'a');

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Table, HostileReply,
    testing::Values(
        HostileCase{"EndlessContinues", {"", true, "HTTP/1.1 100 Continue\r\n\r\n"}, TimedOut},
        HostileCase{"DrippingContinues",
                    {"", true, "HTTP/1.1 100 Continue\r\n\r\n", 0, std::chrono::milliseconds(5)},
                    TimedOut},
        HostileCase{"DrippingChunkedBody",
                    {ChunkedOk, true, "1\r\nx\r\n", 0, std::chrono::milliseconds(5)},
                    TimedOut},
        HostileCase{"DrippingBodyUntilClose",
                    {"HTTP/1.0 200 OK\r\n\r\n", true, "x", 0, std::chrono::milliseconds(5)},
                    TimedOut},
        HostileCase{"BodyStallsAfterTheHeader",
                    {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true, "", 0, {}, true},
                    TimedOut},
        HostileCase{"ChunkedBodyStalls", {ChunkedOk + "5\r\nHel", true, "", 0, {}, true}, TimedOut},
        HostileCase{"BodyUntilCloseStalls",
                    {"HTTP/1.0 200 OK\r\n\r\nabc", true, "", 0, {}, true},
                    TimedOut},
        HostileCase{"HeaderStallsHalfWay",
                    {"HTTP/1.1 200 OK\r\nContent-Le", true, "", 0, {}, true},
                    TimedOut},
        HostileCase{"EndlessChunkedBody",
                    {ChunkedOk, true, "400\r\n" + std::string(1024, 'x') + "\r\n"},
                    "The score server's reply is too long"},
        // 64 MiB of one chunk extension, of chunk size digits, of one trailer
        // line; then the peer closes.
        HostileCase{"EndlessChunkExtension",
                    {ChunkedOk + "5;x=", true, KiB64, 1024},
                    "The score server sent a chunk line that is too long"},
        HostileCase{"EndlessChunkSize",
                    {ChunkedOk, true, std::string(KiB64.size(), '0'), 1024},
                    "The score server sent a chunk line that is too long"},
        HostileCase{"EndlessTrailerLine",
                    {ChunkedOk + "5\r\nHello\r\n0\r\nX-Long: ", true, KiB64, 1024},
                    "The score server sent a header line that is too long"},
        HostileCase{"EndlessTrailer",
                    {ChunkedOk + "5\r\nHello\r\n0\r\n", true, "X-More: " + LongLine + "\r\n", 8192},
                    "The score server's reply is too long"},
        HostileCase{"EndlessHeader",
                    {"HTTP/1.1 200 OK\r\n", true, "X-More: " + LongLine + "\r\n", 8192},
                    "The score server's reply is too long"}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

TEST(HttpClient, JoinsTheCookiesItSendsBackWithASemicolonAndABlank) {
    // Several cookies go back in one Cookie header as "a=1; b=2", in the
    // order the page set them.
    LoopbackServer server({
        {"HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\n"
         "Content-Length: 2\r\n\r\nok"},
        {"HTTP/1.1 200 OK\r\nSet-Cookie: c=3\r\nContent-Length: 2\r\n\r\nok"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
    });
    HttpClient client;
    for (int post = 0; post < 3; ++post) {
        EXPECT_EQ(Post(client, server.port()), (Outcome{false, "ok"}));
    }
    ASSERT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(server.requests()[1], Header(server.port(), 6, "a=1; b=2") + "user=x");
    EXPECT_EQ(server.requests()[2], Header(server.port(), 6, "a=1; b=2; c=3") + "user=x");
}

TEST(HttpClient, APageReplacesAndDeletesItsCookiesByName) {
    // A cookie set again under its name replaces the one kept, in its place
    // among the others; set again already expired, it is gone.
    LoopbackServer server({
        {"HTTP/1.1 200 OK\r\nSet-Cookie: s=1\r\nSet-Cookie: t=1\r\nContent-Length: 2\r\n\r\nok"},
        {"HTTP/1.1 200 OK\r\nSet-Cookie: s=2; Path=/skar\r\nContent-Length: 2\r\n\r\nok"},
        {"HTTP/1.1 200 OK\r\nSet-Cookie: s=; Max-Age=0\r\nContent-Length: 2\r\n\r\nok"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
    });
    HttpClient client;
    for (int post = 0; post < 4; ++post) {
        EXPECT_EQ(Post(client, server.port()), (Outcome{false, "ok"}));
    }
    ASSERT_EQ(server.requests().size(), 4u);
    EXPECT_EQ(server.requests()[1], Header(server.port(), 6, "s=1; t=1") + "user=x");
    EXPECT_EQ(server.requests()[2], Header(server.port(), 6, "s=2; t=1") + "user=x");
    EXPECT_EQ(server.requests()[3], Header(server.port(), 6, "t=1") + "user=x");
}

TEST(HttpClient, KeepsOnlyTheFiftyCookiesSetLast) {
    // A reply with a thousand cookies leaves the fifty set last, so that the
    // next post stays small enough for the page.
    std::string reply = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 1000; ++i) {
        reply += "Set-Cookie: c" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    }
    reply += "Content-Length: 2\r\n\r\nok";
    LoopbackServer server({{reply}, {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}});
    HttpClient client;
    EXPECT_EQ(Post(client, server.port()), (Outcome{false, "ok"}));
    EXPECT_EQ(Post(client, server.port()), (Outcome{false, "ok"}));

    std::string expected;
    for (int i = 950; i < 1000; ++i) {
        expected += (expected.empty() ? "c" : "; c") + std::to_string(i) + "=" + std::to_string(i);
    }
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[1], Header(server.port(), 6, expected) + "user=x");
}

TEST(HttpClient, KeepsTheCookieHeaderWithinFourKilobytes) {
    // Cookies set longest ago make room for a new one when the header would
    // pass 4 KiB; one that alone would pass it is not kept and costs nothing.
    const std::string big1 = "big1=" + std::string(2000, '1');
    const std::string big2 = "big2=" + std::string(2000, '2');
    const std::string big3 = "big3=" + std::string(2100, '3');
    const std::string huge = "huge=" + std::string(4092, 'h');
    LoopbackServer server({
        {"HTTP/1.1 200 OK\r\nSet-Cookie: " + big1 + "\r\nSet-Cookie: " + big2 +
         "\r\nContent-Length: 2\r\n\r\nok"},
        {"HTTP/1.1 200 OK\r\nSet-Cookie: " + big3 + "\r\nSet-Cookie: " + huge +
         "\r\nContent-Length: 2\r\n\r\nok"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
    });
    HttpClient client;
    for (int post = 0; post < 3; ++post) {
        EXPECT_EQ(Post(client, server.port()), (Outcome{false, "ok"}));
    }
    ASSERT_EQ(server.requests().size(), 3u);
    // 2005 + 2 + 2005 bytes fit; with big3 the header would pass 4096.
    EXPECT_EQ(server.requests()[1], Header(server.port(), 6, big1 + "; " + big2) + "user=x");
    EXPECT_EQ(server.requests()[2], Header(server.port(), 6, big3) + "user=x");
}

namespace {

// A replay's bytes as a file holds them: NUL, CR LF and 8-bit bytes.
const std::string ReplayFile("SKRP\0\x01\r\n\xE9\xFF tail", 14);

std::string ReplayHeader(std::uint16_t port, std::size_t contentLength, const std::string& cookie) {
    return Header(port, contentLength, cookie, "/skar/replay", "application/x-skarrow-replay");
}

scoresend::HttpReply SendReplay(HttpClient& client, std::uint16_t port) {
    return client.send("localhost", port, scoresend::ReplayPath, scoresend::ReplayType, ReplayFile);
}

} // namespace

TEST(HttpClientSend, CarriesTheFileAndTheSessionCookieOfThePostAndNothingElse) {
    // After a post whose reply set the session, the replay goes with its own
    // type and the file's bytes exactly, and of the post only the cookie
    // comes back: no name, no hash, no form.
    LoopbackServer server({
        {"HTTP/1.1 200 OK\r\nSet-Cookie: skarsession=t0k3n; Path=/\r\nContent-Length: 2\r\n\r\nok"},
        {"HTTP/1.1 200 OK\r\nSkarrow-Verdict: verified\r\nContent-Length: 9\r\n\r\nverified\n"},
    });
    HttpClient client;
    const std::string form = scoresend::FormBody("Ren\xE9", "ZqAbC/dEf.012", "Jo", 12345, -678);
    EXPECT_EQ(Post(client, server.port(), form), (Outcome{false, "ok"}));
    const scoresend::HttpReply reply = SendReplay(client, server.port());

    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.verdict, std::optional<std::string>("verified"));
    EXPECT_EQ(reply.body, "verified\n");
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[0], Header(server.port(), form.size()) + form);
    EXPECT_EQ(server.requests()[1],
              ReplayHeader(server.port(), ReplayFile.size(), "skarsession=t0k3n") + ReplayFile);
}

struct SendCase {
    const char* name;
    std::string reply;
    unsigned status;
    std::optional<std::string> verdict;
    std::string body;
};

void PrintTo(const SendCase& c, std::ostream* out) {
    *out << c.name;
}

class HttpSendReply : public testing::TestWithParam<SendCase> {};

TEST_P(HttpSendReply, GivesTheStatusTheVerdictFieldAndTheBodyOfAnyStatus) {
    // Unlike the post, a refusal or an error status is no exception: its
    // status, its verdict field (if any) and its body are the answer.
    const SendCase& c = GetParam();
    LoopbackServer server({{c.reply}});
    HttpClient client;
    const scoresend::HttpReply reply = SendReplay(client, server.port());
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.verdict, c.verdict);
    EXPECT_EQ(reply.body, c.body);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, HttpSendReply,
    testing::Values(
        SendCase{"Refused",
                 "HTTP/1.1 422 Unprocessable Content\r\nSkarrow-Verdict: refused\r\n"
                 "Content-Length: 24\r\n\r\nthe run scores 10, not 9",
                 422, "refused", "the run scores 10, not 9"},
        SendCase{"FieldNameInAnyCase",
                 "HTTP/1.1 200 OK\r\nskarrow-VERDICT:  verified \r\nContent-Length: 0\r\n\r\n", 200,
                 "verified", ""},
        SendCase{"NoField", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nNot Found", 404,
                 std::nullopt, "Not Found"},
        SendCase{"Busy",
                 "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 5\r\n"
                 "Skarrow-Verdict: refused\r\nContent-Length: 4\r\n\r\nbusy",
                 503, "refused", "busy"},
        SendCase{"AfterAnInterimReply",
                 "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nSkarrow-Verdict: verified\r\n"
                 "Transfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n",
                 200, "verified", "ok"},
        SendCase{"UntilTheEndOfTheStream",
                 "HTTP/1.0 403 Forbidden\r\nSkarrow-Verdict: refused\r\n\r\nnot your session", 403,
                 "refused", "not your session"}),
    [](const testing::TestParamInfo<SendCase>& info) { return std::string(info.param.name); });

TEST(HttpClientSend, KeepsTheBoundsOfThePostWhateverTheStatus) {
    // A refusal's body, header lines and the exchange's time are bounded as
    // the post's reply is; the connection's failure names its reason.
    HttpLimits limits;
    limits.maxBody = 64;
    limits.maxHeaderLine = 100;
    limits.exchangeTimeout = std::chrono::milliseconds(400);
    const std::string longBody(65, 'r');
    LoopbackServer server({
        {"HTTP/1.1 422 No\r\nSkarrow-Verdict: refused\r\nContent-Length: 65\r\n\r\n" + longBody},
        {"HTTP/1.1 422 No\r\nSkarrow-Verdict: refused\r\n\r\n" + longBody},
        {"HTTP/1.1 422 No\r\nX-Long: " + std::string(100, 'a') + "\r\n\r\n"},
        {"", false},
    });
    HttpClient client(limits);
    const auto failure = [&](std::uint16_t port) {
        try {
            SendReplay(client, port);
            return std::string("no failure");
        } catch (const HttpError& e) {
            return std::string(e.what());
        }
    };
    EXPECT_EQ(failure(server.port()), "The score server's reply is too long");
    EXPECT_EQ(failure(server.port()), "The score server's reply is too long");
    EXPECT_EQ(failure(server.port()), "The score server sent a header line that is too long");
    EXPECT_EQ(failure(server.port()), "The score server did not answer in time");
    EXPECT_EQ(server.requests().size(), 4u);

    try {
        SendReplay(client, ClosedPort());
        ADD_FAILURE() << "a closed port was reached";
    } catch (const HttpError& e) {
        EXPECT_STREQ(e.what(), "Could not connect to localhost: Connection refused");
        EXPECT_EQ(e.reason(), "Connection refused");
    }
}
