// SPDX-License-Identifier: GPL-3.0-or-later
#include "GameClient.h"
#include "RawConnection.h"
#include "TestServer.h"
#include "submit/ServerSettings.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

namespace http = boost::beast::http;

const scoresend::ServerSettings Masks;

// A form as the game would send it, with every field overridable by hand.
struct Form {
    std::string user = "ace";
    std::string pass = GameClient::hash("abc");
    std::string name = "Ann+Example";
    std::string score1 = std::to_string(100 ^ Masks.score1SendMask);
    std::string score2 = std::to_string(0 ^ Masks.score2SendMask);

    std::string body() const {
        return "user=" + user + "&pass=" + pass + "&name=" + name + "&score1=" + score1 +
               "&score2=" + score2;
    }
};

std::string masked1(std::int64_t score) {
    return std::to_string(static_cast<std::int32_t>(score) ^ Masks.score1SendMask);
}

class RouterTest : public ::testing::Test {
protected:
    std::string count(const std::string& table) {
        return queryDb(server.dbPath(), "SELECT COUNT(*) FROM " + table);
    }

    TestServer server;
};

TEST_F(RouterTest, TheGamesOwnSubmissionIsThankedWithBestAndRankForEachGame) {
    // An accepted submission is answered in plain text with thanks by real name
    // and each game's best score with its rank among all players.
    GameClient other(server.port());
    other.submit("Zed", "zzz", "Zed Zero", 5000, 40);

    GameClient game(server.port());
    const std::string reply = game.submit("Ann", "abc", "Ann Example", 1200, 90);
    EXPECT_EQ(reply, "Thank you, Ann Example! Your scores are in.\n"
                     "Game 1: best 1200, rank 2 of 2.\n"
                     "Game 2: best 90, rank 1 of 2.");
    EXPECT_EQ(count("submissions"), "2");
}

TEST_F(RouterTest, TheBestScoreStaysWhenALaterSubmissionIsLowerAndEveryOneIsKept) {
    // Every accepted submission is stored with its time; the best per game only rises.
    GameClient game(server.port());
    game.submit("Ann", "abc", "Ann Example", 700, 0);
    const std::string reply = game.submit("Ann", "abc", "Ann Example", 300, 20);

    EXPECT_NE(reply.find("Game 1: best 700, rank 1 of 1."), std::string::npos) << reply;
    EXPECT_NE(reply.find("Game 2: best 20, rank 1 of 1."), std::string::npos) << reply;
    EXPECT_EQ(count("submissions"), "2");
    EXPECT_EQ(queryDb(server.dbPath(), "SELECT COUNT(*) FROM submissions WHERE at > 0"), "2");
    EXPECT_EQ(queryDb(server.dbPath(), "SELECT best1 FROM players"), "700");
}

TEST_F(RouterTest, AGameNotYetPlayedHasNoScoreAndNoRank) {
    // A best of 0 is no score: it is not ranked and the reply says so.
    GameClient game(server.port());
    const std::string reply = game.submit("Ann", "abc", "Ann", 0, 0);
    EXPECT_EQ(reply, "Thank you, Ann! Your scores are in.\nGame 1: no score yet.\n"
                     "Game 2: no score yet.");
}

TEST_F(RouterTest, PlayersWithTheSameBestShareARank) {
    // A rank is one more than the number of players with a higher best.
    GameClient game(server.port());
    game.submit("a", "abc", "A", 500, 0);
    game.submit("b", "abc", "B", 900, 0);
    const std::string reply = game.submit("c", "abc", "C", 500, 0);
    EXPECT_NE(reply.find("Game 1: best 500, rank 2 of 3."), std::string::npos) << reply;
}

TEST_F(RouterTest, ALaterSubmissionWithAnotherPasswordIsRefusedWithOneSentenceAndNotStored) {
    // The first hash registered for a user name, matched without regard to case
    // (Latin-1 capitals too), must come with every later submission for that name.
    GameClient game(server.port());
    game.submit("\xC9lan", "abc", "First Owner", 100, 0);

    const std::string refused = game.submit("\xE9LAN", "xyz", "Someone Else", 9999, 0);
    EXPECT_EQ(refused, "The password does not match the one first used for the user name "
                       "\"\xE9LAN\", so your scores were not recorded.");
    EXPECT_EQ(count("submissions"), "1");
    EXPECT_EQ(count("players"), "1");
    EXPECT_EQ(queryDb(server.dbPath(), "SELECT best1 FROM players"), "100");

    const std::string accepted = game.submit("\xE9lan", "abc", "First Owner", 200, 0);
    EXPECT_EQ(accepted.rfind("Welcome back, First Owner!", 0), 0u) << accepted;
    EXPECT_EQ(count("submissions"), "2");
}

TEST_F(RouterTest, TheFirstReplySetsASessionCookieAndItsReturnGreetsAReturningPlayer) {
    // The game keeps the page's cookie for the run and sends it back; the page
    // greets such a submission as a returning player's.
    GameClient game(server.port());
    EXPECT_EQ(game.submit("Ann", "abc", "Ann", 10, 0).rfind("Thank you, Ann!", 0), 0u);
    EXPECT_EQ(game.submit("Ann", "abc", "Ann", 20, 0).rfind("Welcome back, Ann!", 0), 0u);

    GameClient newRun(server.port());
    EXPECT_EQ(newRun.submit("Ann", "abc", "Ann", 30, 0).rfind("Thank you, Ann!", 0), 0u);
    EXPECT_EQ(count("sessions"), "2");
}

TEST_F(RouterTest, AnUnknownSessionCookieGetsAFreshSession) {
    // Only a cookie the page handed out counts; anything else starts a new session.
    const std::string body = GameClient::body("Ann", "abc", "Ann", 10, 0);
    std::string request = formRequest(body);
    request.insert(request.find("\r\n\r\n"),
                   "\r\nCookie: skarrow_session=0123456789abcdef0123456789abcdef");
    const auto reply = exchange(server.port(), request);
    EXPECT_EQ(reply.body().rfind("Thank you, Ann!", 0), 0u) << reply.body();
    const std::string cookie(reply[http::field::set_cookie]);
    EXPECT_EQ(cookie.rfind("skarrow_session=", 0), 0u) << cookie;
    EXPECT_EQ(cookie.find("0123456789abcdef0123456789abcdef"), std::string::npos);
}

TEST_F(RouterTest, TheReplyIsLatin1PlainTextInTheRequestsHttpVersion) {
    // The game reads HTTP/1.0 replies and shows the body's bytes as Latin-1 text.
    const auto reply = exchange(
        server.port(), formRequest(GameClient::body("J\xF6rg", "abc", "J\xF6rg M\xFCller", 10, 0)));
    EXPECT_EQ(reply.result(), http::status::ok);
    EXPECT_EQ(reply.version(), 10u);
    EXPECT_EQ(std::string(reply[http::field::content_type]), "text/plain; charset=ISO-8859-1");
    EXPECT_EQ(reply.body().rfind("Thank you, J\xF6rg M\xFCller!", 0), 0u);
}

struct RefusalCase {
    const char* what;
    std::string body;
    std::string reason;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.what;
}

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {
protected:
    TestServer server;
};

TEST_P(RefusalTest, IsAnsweredWith400AndAOneLineReasonAndStoresNothing) {
    // A form that is not exactly the game's five valid fields is refused with 400
    // and a one-line reason; nothing is stored.
    const auto reply = exchange(server.port(), formRequest(GetParam().body));
    EXPECT_EQ(reply.result(), http::status::bad_request);
    EXPECT_EQ(reply.body(), GetParam().reason + "\n");
    EXPECT_EQ(queryDb(server.dbPath(), "SELECT COUNT(*) FROM submissions"), "0");
    EXPECT_EQ(queryDb(server.dbPath(), "SELECT COUNT(*) FROM players"), "0");
}

Form with(void (*change)(Form&)) {
    Form form;
    change(form);
    return form;
}

const RefusalCase RefusalCases[] = {
    {"Empty", "", "Field user is missing"},
    {"MissingScore2", "user=ace&pass=ZqABCDEFGHIJK&name=A&score1=" + masked1(1),
     "Field score2 is missing"},
    {"DuplicateUser", Form{}.body() + "&user=bob", "Field user is given more than once"},
    {"UnknownField", Form{}.body() + "&admin=1", "Unknown field \"admin\""},
    {"UnknownFieldWithLineBreak", Form{}.body() + "&a%0Db=1", "Unknown field \"a?b\""},
    {"EmptyUser", with([](Form& f) { f.user = ""; }).body(), "user must be 1 to 20 bytes long"},
    {"User21Bytes", with([](Form& f) { f.user = std::string(21, 'u'); }).body(),
     "user must be 1 to 20 bytes long"},
    {"User21BytesEncoded", with([](Form& f) { f.user = std::string(20, 'u') + "%E9"; }).body(),
     "user must be 1 to 20 bytes long"},
    {"Hash12", with([](Form& f) { f.pass.pop_back(); }).body(),
     "pass must be 13 characters from the crypt alphabet ./0-9A-Za-z"},
    {"Hash14", with([](Form& f) { f.pass += "a"; }).body(),
     "pass must be 13 characters from the crypt alphabet ./0-9A-Za-z"},
    {"HashOutsideAlphabet", with([](Form& f) { f.pass = "Zq%2Babcdefghij"; }).body(),
     "pass must be 13 characters from the crypt alphabet ./0-9A-Za-z"},
    {"EmptyName", with([](Form& f) { f.name = ""; }).body(), "name must be 1 to 50 bytes long"},
    {"Name51Bytes", with([](Form& f) { f.name = std::string(51, 'n'); }).body(),
     "name must be 1 to 50 bytes long"},
    {"ScoreNotANumber", with([](Form& f) { f.score1 = "abc"; }).body(),
     "score1 must be a signed 32-bit whole number"},
    {"ScoreEmpty", with([](Form& f) { f.score2 = ""; }).body(),
     "score2 must be a signed 32-bit whole number"},
    {"ScoreWithPlusSign", with([](Form& f) { f.score1 = "%2B5"; }).body(),
     "score1 must be a signed 32-bit whole number"},
    {"ScoreWithBlank", with([](Form& f) { f.score1 = "+5"; }).body(),
     "score1 must be a signed 32-bit whole number"},
    {"ScoreFraction", with([](Form& f) { f.score1 = "1.5"; }).body(),
     "score1 must be a signed 32-bit whole number"},
    {"ScoreOver32Bits", with([](Form& f) { f.score1 = "2147483648"; }).body(),
     "score1 must be a signed 32-bit whole number"},
    {"ScoreAboveTheLargestBest", with([](Form& f) { f.score1 = masked1(21474837); }).body(),
     "score1 is not a score from 0 to 21474836"},
    {"ScoreNegativeOnceUnmasked", with([](Form& f) { f.score1 = masked1(-1); }).body(),
     "score1 is not a score from 0 to 21474836"},
    {"ScoreSentUnmasked", with([](Form& f) { f.score2 = "100"; }).body(),
     "score2 is not a score from 0 to 21474836"},
    {"PercentWithoutDigits", with([](Form& f) { f.name = "100%"; }).body(),
     "The form holds a '%' that is not followed by two hexadecimal digits"},
    {"PercentWithNonHex", with([](Form& f) { f.name = "%G1"; }).body(),
     "The form holds a '%' that is not followed by two hexadecimal digits"},
};

INSTANTIATE_TEST_SUITE_P(Forms, RefusalTest, ::testing::ValuesIn(RefusalCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(RouterTest, AnotherContentTypeIsRefused) {
    // The page takes only the game's url-encoded form.
    const auto reply = exchange(server.port(), formRequest(Form{}.body(), "text/plain"));
    EXPECT_EQ(reply.result(), http::status::bad_request);
    EXPECT_EQ(reply.body(), "Expected a form of type application/x-www-form-urlencoded\n");
    EXPECT_EQ(count("submissions"), "0");
}

struct AcceptedCase {
    const char* what;
    Form form;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const AcceptedCase& c, std::ostream* os) {
    *os << c.what;
}

class AcceptedEdgeTest : public ::testing::TestWithParam<AcceptedCase> {
protected:
    TestServer server;
};

TEST_P(AcceptedEdgeTest, IsStored) {
    // The limits themselves are valid: 20-byte user, 50-byte real name, scores 0
    // and 21474836, lower-case hex escapes and a real name of blanks.
    const auto reply = exchange(server.port(), formRequest(GetParam().form.body()));
    EXPECT_EQ(reply.result(), http::status::ok) << reply.body();
    EXPECT_EQ(queryDb(server.dbPath(), "SELECT COUNT(*) FROM submissions"), "1");
}

const AcceptedCase AcceptedCases[] = {
    {"User20Bytes", with([](Form& f) { f.user = std::string(19, 'u') + "%e9"; })},
    {"Name50Bytes", with([](Form& f) { f.name = std::string(50, 'n'); })},
    {"NameOfBlanks", with([](Form& f) { f.name = "+++"; })},
    {"LargestBest", with([](Form& f) { f.score1 = masked1(21474836); })},
    {"ZeroScores", with([](Form& f) { f.score1 = masked1(0); })},
    {"HashWithSlashAndDot", with([](Form& f) { f.pass = "Zq%2F.abcdefghi"; })},
};

INSTANTIATE_TEST_SUITE_P(Forms, AcceptedEdgeTest, ::testing::ValuesIn(AcceptedCases),
                         [](const auto& info) { return std::string(info.param.what); });

struct RouteCase {
    const char* what;
    std::string request;
    http::status status;
    std::string allow;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const RouteCase& c, std::ostream* os) {
    *os << c.what;
}

class RouteTest : public ::testing::TestWithParam<RouteCase> {
protected:
    TestServer server;
};

TEST_P(RouteTest, AnswersWithItsStatus) {
    // Unknown paths get 404; a known path with a method it does not take gets 405
    // and an Allow header.
    const auto reply = exchange(server.port(), GetParam().request);
    EXPECT_EQ(reply.result(), GetParam().status);
    EXPECT_EQ(std::string(reply[http::field::allow]), GetParam().allow);
}

const RouteCase RouteCases[] = {
    {"UnknownPath", "GET /skar/other.php HTTP/1.0\r\n\r\n", http::status::not_found, ""},
    {"PostToUnknownPath", "POST /page.php HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n",
     http::status::not_found, ""},
    {"GetSubmitPath", "GET /skar/page.php HTTP/1.0\r\n\r\n", http::status::method_not_allowed,
     "POST"},
    {"PostLeaderboard", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n",
     http::status::method_not_allowed, "GET, HEAD"},
    {"DeleteJson", "DELETE /scores.json HTTP/1.1\r\nHost: x\r\n\r\n",
     http::status::method_not_allowed, "GET, HEAD"},
    {"LeaderboardWithQuery", "GET /?sort=1 HTTP/1.1\r\nHost: x\r\n\r\n", http::status::ok, ""},
    {"JsonOverHttp10", "GET /scores.json HTTP/1.0\r\n\r\n", http::status::ok, ""},
    {"MalformedRequestLine", "GARBAGE\r\n\r\n", http::status::bad_request, ""},
    {"BadContentLength", "POST /skar/page.php HTTP/1.1\r\nContent-Length: x\r\n\r\n",
     http::status::bad_request, ""},
};

INSTANTIATE_TEST_SUITE_P(Requests, RouteTest, ::testing::ValuesIn(RouteCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(RouterTest, HeadAnswersLikeGetWithoutTheBody) {
    // HEAD gives GET's status and Content-Length and no body.
    const auto get = exchange(server.port(), "GET / HTTP/1.0\r\n\r\n");
    RawConnection connection(server.port());
    connection.send("HEAD / HTTP/1.0\r\n\r\n");
    const auto head = connection.readReply(true);
    EXPECT_EQ(head.result(), http::status::ok);
    EXPECT_EQ(std::string(head[http::field::content_length]), std::to_string(get.body().size()));
    EXPECT_EQ(connection.readRest(), "");
}

TEST_F(RouterTest, OneKeptAliveConnectionServesPipelinedRequestsInOrder) {
    // HTTP/1.1 keeps the connection; requests sent back to back are answered in order.
    RawConnection connection(server.port());
    // Two scores: the same one sent again would be a repeat, stored once.
    std::string first = formRequest(GameClient::body("Ann", "abc", "Ann", 10, 0));
    first.replace(first.find("HTTP/1.0"), 8, "HTTP/1.1");
    std::string second = formRequest(GameClient::body("Ann", "abc", "Ann", 11, 0));
    second.replace(second.find("HTTP/1.0"), 8, "HTTP/1.1");
    connection.send(first + "GET /nothing HTTP/1.1\r\nHost: x\r\n\r\n" + second);
    EXPECT_EQ(connection.readReply().result(), http::status::ok);
    EXPECT_EQ(connection.readReply().result(), http::status::not_found);
    const auto third = connection.readReply();
    EXPECT_EQ(third.result(), http::status::ok);
    EXPECT_EQ(third.version(), 11u);
    EXPECT_EQ(count("submissions"), "2");
}

TEST_F(RouterTest, AClientThatExpectsContinueGetsItBeforeSendingTheBody) {
    // curl and other clients wait for "100 Continue" before sending a body.
    const std::string body = GameClient::body("Ann", "abc", "Ann", 10, 0);
    RawConnection connection(server.port());
    connection.send("POST /skar/page.php HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n"
                    "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n");
    EXPECT_EQ(connection.readReply().result(), http::status::continue_);
    connection.send(body);
    EXPECT_EQ(connection.readReply().result(), http::status::ok);
}

TEST_F(RouterTest, ADatabaseFileDeletedUnderTheServerFailsTheSubmissionWith500) {
    // Acknowledging into a deleted file would lose the score when the server
    // stops: the player is told it failed instead.
    GameClient game(server.port());
    game.submit("Ann", "abc", "Ann", 10, 0);
    std::filesystem::remove(server.dbPath());
    const auto reply =
        exchange(server.port(), formRequest(GameClient::body("Bob", "abc", "Bob", 20, 0)));
    EXPECT_EQ(reply.result(), http::status::internal_server_error);
    EXPECT_EQ(reply.body(), "The score database failed; please try again later\n");
}

TEST(RegistrationLimit, ManyNewNamesFromOneAddressAreAnswered429WithAReason) {
    // First-come names could all be taken in minutes from one address; beyond
    // the limit per hour a new name is refused, while a known one still posts.
    const scores::StorageLimits limits;
    TestServer server({}, limits);
    for (int i = 0; i < limits.registrationsPerClient; ++i) {
        const auto reply =
            exchange(server.port(),
                     formRequest(GameClient::body("p" + std::to_string(i), "abc", "P", i, 0)));
        ASSERT_EQ(reply.result(), http::status::ok) << i;
    }
    const auto refused =
        exchange(server.port(), formRequest(GameClient::body("one-too-many", "abc", "P", 1, 0)));
    EXPECT_EQ(refused.result(), http::status::too_many_requests);
    EXPECT_EQ(refused.body(),
              "Too many new user names from your address; please try again in an hour\n");
    EXPECT_EQ(queryDb(server.dbPath(),
                      "SELECT COUNT(*) FROM players WHERE name = CAST('one-too-many' AS BLOB)"),
              "0");
    const auto known =
        exchange(server.port(), formRequest(GameClient::body("p0", "abc", "P", 99, 0)));
    EXPECT_EQ(known.result(), http::status::ok);
}

// Holds the database's write lock on a connection of its own, as a
// maintenance session or a stuck writer would.
class WriteLock {
public:
    explicit WriteLock(const std::filesystem::path& file) {
        sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        exec("BEGIN IMMEDIATE");
    }
    ~WriteLock() {
        release();
        sqlite3_close_v2(db_);
    }
    void release() {
        if (held_) {
            exec("ROLLBACK");
            held_ = false;
        }
    }

private:
    void exec(const char* sql) {
        EXPECT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    }
    sqlite3* db_ = nullptr;
    bool held_ = true;
};

TEST_F(RouterTest, PagesAreServedPromptlyWhileASubmissionWaitsForTheWriteLock) {
    // A submission waiting for a lock held elsewhere must not stall the event
    // loop: other clients' pages are answered meanwhile, and the submission
    // is stored once the lock is free.
    GameClient game(server.port());
    game.submit("Ann", "abc", "Ann", 10, 0);
    WriteLock lock(server.dbPath());
    auto waiting = std::async(std::launch::async, [&] {
        return exchange(server.port(), formRequest(GameClient::body("Bob", "abc", "Bob", 20, 0)));
    });
    for (int i = 0; i < 5; ++i) {
        const auto started = std::chrono::steady_clock::now();
        const auto page = exchange(server.port(), "GET /scores.json HTTP/1.0\r\n\r\n");
        EXPECT_EQ(page.result(), http::status::ok);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500)) << i;
    }
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    lock.release();
    const auto reply = waiting.get();
    EXPECT_EQ(reply.result(), http::status::ok);
    EXPECT_EQ(reply.body().rfind("Thank you, Bob!", 0), 0u) << reply.body();
    EXPECT_EQ(count("submissions"), "2");
}

TEST_F(RouterTest, ASubmissionLockedOutForTooLongIsAnswered503AndNotStored) {
    // The wait for the lock is bounded: then the player hears that the
    // database is busy, and nothing is stored behind the reply's back.
    WriteLock lock(server.dbPath());
    const auto reply =
        exchange(server.port(), formRequest(GameClient::body("Bob", "abc", "Bob", 20, 0)));
    EXPECT_EQ(reply.result(), http::status::service_unavailable);
    EXPECT_EQ(reply.body(), "The score database is busy; please try again in a minute\n");
    lock.release();
    EXPECT_EQ(count("submissions"), "0");
}

} // namespace
