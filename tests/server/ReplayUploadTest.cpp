// SPDX-License-Identifier: GPL-3.0-or-later
// Replays sent to a real server on loopback: honest ones are re-run, stored
// and served; forged ones are refused with a clear 4xx and leave nothing
// behind.
#include "common/ReplayUpload.h"

#include "GameClient.h"
#include "RawConnection.h"
#include "ReplayFlights.h"
#include "TestServer.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

namespace http = boost::beast::http;
using core::replay::Game;
using Bytes = std::vector<std::uint8_t>;

const std::string Zoe = "Zo\xEB"; // Latin-1, as the game sends it

// The runs every test here uses, flown once.
struct Flights {
    Flight best;   // Zoë's better run
    Flight lesser; // Zoë's worse run
    Flight bob;    // Bob's
    Flight longer; // two minutes or more, to keep a thread busy
};

const Flights& flights() {
    static const Flights f = [] {
        Flights out{fly(Game::One, Zoe, 40'000), fly(Game::One, Zoe, 8'000),
                    fly(Game::One, "Bob", 20'000, 3'600'000), longFlight("Long", 120'000)};
        return out;
    }();
    return f;
}

// A field of the reply, "" when missing.
std::string field(const RawReply& reply, std::string_view name) {
    return std::string(reply[boost::beast::string_view(name.data(), name.size())]);
}

std::string verdictOf(const RawReply& reply) {
    return field(reply, scoresend::VerdictField);
}

std::string sha256(const std::string& file) {
    return QCryptographicHash::hash(
               QByteArrayView(file.data(), static_cast<qsizetype>(file.size())),
               QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

std::string address(const std::string& file) {
    return "/replays/" + sha256(file) + ".skreplay";
}

// Posts best scores as the Submit window does; returns the session it was given.
std::string postScores(std::uint16_t port, const std::string& user, std::int32_t best1) {
    const auto reply =
        ::exchange(port, formRequest(GameClient::body(user, "secret", "Real Name", best1, 0)));
    EXPECT_EQ(reply.result(), http::status::ok) << reply.body();
    return sessionOf(reply);
}

RawReply upload(std::uint16_t port, const std::string& file, const std::string& session) {
    return ::exchange(port, replayRequest(file, session));
}

RawReply get(std::uint16_t port, const std::string& path, std::string_view method = "GET") {
    RawConnection connection(port);
    connection.send(std::string(method) + " " + path + " HTTP/1.0\r\n\r\n");
    return connection.readReply(method == "HEAD");
}

QJsonArray entries(std::uint16_t port, const std::string& query = {}) {
    const auto reply = get(port, "/scores.json" + query);
    EXPECT_EQ(reply.result(), http::status::ok);
    const auto json = QJsonDocument::fromJson(QByteArray::fromStdString(reply.body()));
    return json.object()["games"].toArray()[0].toObject()["entries"].toArray();
}

// The reply is a refusal verdict: the field, one short line of ASCII.
void expectRefusal(const RawReply& reply, http::status status, const std::string& name) {
    EXPECT_EQ(reply.result(), status) << name << ": " << reply.body();
    EXPECT_EQ(verdictOf(reply), scoresend::Refused) << name;
    const std::string& body = reply.body();
    ASSERT_FALSE(body.empty()) << name;
    EXPECT_EQ(body.find('\n'), body.size() - 1) << name;
    EXPECT_LE(body.size() - 1, scoresend::MaxReasonBytes) << name;
    for (const char c : body.substr(0, body.size() - 1)) {
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << name << ": " << body;
    }
}

class ReplayUploadTest : public ::testing::Test {
protected:
    TestServer server;
};

TEST_F(ReplayUploadTest, AVerifiedBestIsMarkedAndItsReplayServed) {
    const Flight& run = flights().best;
    const std::string zoe = postScores(server.port(), Zoe, run.score);
    postScores(server.port(), "Bob", flights().bob.score);

    const auto reply = upload(server.port(), run.file, zoe);
    EXPECT_EQ(reply.result(), http::status::ok) << reply.body();
    EXPECT_EQ(verdictOf(reply), scoresend::Verified);
    EXPECT_EQ(reply.body(), "Game 1: verified, score " + std::to_string(run.score) + "\n");

    const std::string page = get(server.port(), "/").body();
    EXPECT_NE(
        page.find("<a class=\"verified\" href=\"" + address(run.file) + "\" title=\"Verified"),
        std::string::npos)
        << page;
    EXPECT_EQ(page.find("class=\"verified\"", page.find("class=\"verified\"") + 1),
              std::string::npos)
        << "one mark: Bob sent no replay";

    for (const auto& value : entries(server.port())) {
        const auto entry = value.toObject();
        const bool zoeEntry = entry["score"].toInt() == run.score;
        EXPECT_EQ(entry["verified"].toBool(), zoeEntry);
        EXPECT_EQ(entry["replay"].toString().toStdString(), zoeEntry ? address(run.file) : "");
    }

    const std::string name = "skarrow-game1-Zo_-" + std::to_string(run.score) + ".skreplay";
    const std::string real = "skarrow-game1-Zo%C3%AB-" + std::to_string(run.score) + ".skreplay";
    for (const char* method : {"GET", "HEAD"}) {
        SCOPED_TRACE(method);
        const auto download = get(server.port(), address(run.file), method);
        ASSERT_EQ(download.result(), http::status::ok);
        EXPECT_EQ(std::string(download[http::field::content_type]), scoresend::ReplayType);
        EXPECT_EQ(download[http::field::content_disposition],
                  "attachment; filename=\"" + name + "\"; filename*=UTF-8''" + real);
        EXPECT_EQ(download[http::field::cache_control], "public, max-age=31536000, immutable");
        EXPECT_EQ(download[http::field::etag], "\"" + sha256(run.file) + "\"");
        EXPECT_EQ(download[http::field::content_length], std::to_string(run.file.size()));
        EXPECT_EQ(download.body(), std::string(method) == "GET" ? run.file : "");
    }
}

TEST_F(ReplayUploadTest, AnythingElseUnderReplaysIsNotFound) {
    const std::string digest = sha256(flights().best.file);
    std::string upper = digest;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    for (const std::string& path : std::vector<std::string>{
             "/replays/" + digest + ".skreplay", // not stored
             "/replays/" + upper + ".skreplay", "/replays/" + digest, "/replays/" + digest + ".txt",
             "/replays/" + digest.substr(1) + ".skreplay", "/replays/../scores.json",
             std::string("/replays/")}) {
        EXPECT_EQ(get(server.port(), path).result(), http::status::not_found) << path;
    }
}

// A forgery of the honest run: its bytes, or why it could not be made.
using Forge = std::function<std::string(const std::string& honest)>;

std::string
editBody(const std::string& file,
         const std::function<void(Bytes& body, const std::vector<std::size_t>&)>& edit) {
    auto replay = parts(file);
    edit(replay.body, recordStarts(replay.body));
    return write(replay);
}

TEST_F(ReplayUploadTest, ForgedOrMisplacedReplaysAreRefusedAndStoreNothing) {
    const Flight& run = flights().best;
    ASSERT_NE(run.score, flights().lesser.score);
    const std::string zoe = postScores(server.port(), Zoe, run.score);
    const std::string bob = postScores(server.port(), "Bob", flights().bob.score);

    std::mt19937 random(30);
    std::string garbage(3000, '\0');
    for (char& c : garbage) {
        c = static_cast<char>(random());
    }
    struct Case {
        const char* name;
        std::string file;
        std::string session;
        http::status status;
        std::string reason; // a part of the reply's line
    };
    auto scoreRaised = parts(run.file);
    scoreRaised.header.score += 10;
    const std::vector<Case> cases = {
        {"edited score", write(scoreRaised), zoe, http::status::unprocessable_entity,
         "the final score differs from the re-run"},
        {"edited input, checksum mended",
         editBody(run.file,
                  [](Bytes& body, const std::vector<std::size_t>& starts) {
                      // Every press of the button gone: the craft sinks.
                      Bytes kept;
                      for (std::size_t k = 0; k < starts.size(); ++k) {
                          const auto end = k + 1 < starts.size() ? starts[k + 1] : body.size();
                          if (body[starts[k]] != 0xC0 && body[starts[k]] != 0xC1) {
                              kept.insert(kept.end(), body.begin() + starts[k], body.begin() + end);
                          }
                      }
                      body = kept;
                  }),
         zoe, http::status::unprocessable_entity, ""},
        {"times of day that do not follow the ticks",
         editBody(run.file,
                  [](Bytes& body, const std::vector<std::size_t>& starts) {
                      // The second draw's time of day four seconds on.
                      int draws = 0;
                      for (const auto at : starts) {
                          if (body[at] >= 0xA0 && body[at] < 0xC0 && ++draws == 2) {
                              body[at] = 0xF1;
                              body.insert(body.begin() + at + 1, {0xC0, 0x3E}); // zigzag 4000
                              return;
                          }
                      }
                  }),
         zoe, http::status::unprocessable_entity, "time of day"},
        {"a tick the timers do not schedule",
         editBody(run.file,
                  [](Bytes& body, const std::vector<std::size_t>& starts) {
                      // A tick 100 ms on from the last moved to 98.
                      for (const auto at : starts) {
                          if (body[at] < 0xA0 && (body[at] >> 3) == 19) {
                              body[at] = static_cast<std::uint8_t>((17 << 3) | (body[at] & 7));
                              return;
                          }
                      }
                  }),
         zoe, http::status::unprocessable_entity, ""},
        {"another player's replay", run.file, bob, http::status::forbidden, "another player"},
        {"a score that is not the current best", flights().lesser.file, zoe, http::status::conflict,
         "is not your best"},
        {"no session", run.file, "", http::status::unauthorized, "No session"},
        {"an unknown session", run.file, std::string(43, 'A'), http::status::unauthorized,
         "no session"},
        {"truncated", run.file.substr(0, run.file.size() / 2), zoe,
         http::status::unprocessable_entity, ""},
        {"oversized", std::string(scoresend::MaxReplayBytes + 1, 'S'), zoe,
         http::status::payload_too_large, ""},
        {"garbage", garbage, zoe, http::status::unprocessable_entity, ""},
    };
    for (const Case& c : cases) {
        const auto reply = upload(server.port(), c.file, c.session);
        expectRefusal(reply, c.status, c.name);
        EXPECT_NE(reply.body().find(c.reason), std::string::npos) << c.name << ": " << reply.body();
        EXPECT_EQ(get(server.port(), address(c.file)).result(), http::status::not_found) << c.name;
    }
    for (const auto& value : entries(server.port())) {
        EXPECT_FALSE(value.toObject()["verified"].toBool());
    }
    // Still serving, and the honest run is still taken.
    EXPECT_EQ(upload(server.port(), run.file, zoe).result(), http::status::ok);
}

TEST_F(ReplayUploadTest, OnlyAPostOfAReplayIsTaken) {
    const std::string zoe = postScores(server.port(), Zoe, flights().best.score);
    const auto got =
        ::exchange(server.port(), replayRequest("", zoe, scoresend::ReplayType, "GET"));
    expectRefusal(got, http::status::method_not_allowed, "GET");
    EXPECT_EQ(got[http::field::allow], "POST");
    const auto text =
        ::exchange(server.port(), replayRequest(flights().best.file, zoe, "text/plain"));
    expectRefusal(text, http::status::unsupported_media_type, "text/plain");
    EXPECT_EQ(get(server.port(), address(flights().best.file)).result(), http::status::not_found);
}

TEST(ReplaySession, ExpiresAfterItsBinding) {
    auto limits = TestServer::manyRegistrations();
    // Long enough for a post and an upload under the sanitizers on a busy machine.
    limits.replayBinding = std::chrono::milliseconds(1500);
    TestServer server({}, limits);
    const std::string zoe = postScores(server.port(), Zoe, flights().best.score);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    expectRefusal(upload(server.port(), flights().best.file, zoe), http::status::unauthorized,
                  "expired");
    // Posting again binds it again.
    const std::string again = postScores(server.port(), Zoe, flights().best.score);
    EXPECT_EQ(upload(server.port(), flights().best.file, again).result(), http::status::ok);
}

// Zoë verified at rank 2, Bob unverified above her.
void verifiedBelowUnverified(std::uint16_t port) {
    const std::string zoe = postScores(port, Zoe, flights().best.score);
    postScores(port, "Bob", flights().best.score + 1000);
    ASSERT_EQ(upload(port, flights().best.file, zoe).result(), http::status::ok);
}

void expectOnlyZoeAtRank2(const QJsonArray& list) {
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].toObject()["rank"].toInt(), 2);
    EXPECT_EQ(list[0].toObject()["score"].toInt(), flights().best.score);
    EXPECT_TRUE(list[0].toObject()["verified"].toBool());
}

TEST(VerifiedBoard, ListsVerifiedBestsAtTheirRanksOnAskingAndLinksBack) {
    TestServer server;
    verifiedBelowUnverified(server.port());
    EXPECT_EQ(entries(server.port()).size(), 2);
    expectOnlyZoeAtRank2(entries(server.port(), "?verified=1"));
    const std::string all = get(server.port(), "/").body();
    EXPECT_NE(all.find("<a href=\"/?verified=1\">"), std::string::npos);
    const std::string verified = get(server.port(), "/?verified=1").body();
    EXPECT_NE(verified.find("<a href=\"/\">"), std::string::npos);
    EXPECT_EQ(verified.find("<td class=\"user\">Bob</td>"), std::string::npos);
}

TEST(VerifiedBoard, IsThePublicBoardWithVerifiedOnly) {
    TestServer server({}, TestServer::manyRegistrations(),
                      boost::asio::ip::make_address("127.0.0.1"), {}, true);
    verifiedBelowUnverified(server.port());
    expectOnlyZoeAtRank2(entries(server.port()));
    const std::string page = get(server.port(), "/").body();
    EXPECT_EQ(page.find("<td class=\"user\">Bob</td>"), std::string::npos);
    EXPECT_EQ(page.find("?verified=1"), std::string::npos) << "no other list to link to";
}

TEST(ReplayVerifierLimits, AFullQueueIsAnswered503AtOnce) {
    // One thread, nothing waiting: while it re-runs a long replay, the rest are turned away.
    TestServer server({}, TestServer::manyRegistrations(),
                      boost::asio::ip::make_address("127.0.0.1"),
                      {.workers = 1, .queue = 0, .cpuBudget = std::chrono::seconds(60)});
    std::vector<std::unique_ptr<RawConnection>> clients;
    for (int k = 0; k < 6; ++k) {
        clients.push_back(std::make_unique<RawConnection>(server.port()));
        clients.back()->send(replayRequest(flights().longer.file, "no-such-session"));
    }
    int busy = 0, verdicts = 0;
    for (auto& client : clients) {
        const auto reply = client->readReply();
        if (reply.result() == http::status::service_unavailable) {
            ++busy;
            EXPECT_EQ(reply[http::field::retry_after], "60");
            EXPECT_EQ(verdictOf(reply), "") << "not a verdict";
        } else {
            ++verdicts;
            expectRefusal(reply, http::status::unauthorized, "re-run, then no session");
        }
    }
    EXPECT_GE(busy, 1);
    EXPECT_GE(verdicts, 1);
    EXPECT_EQ(get(server.port(), "/").result(), http::status::ok);
}

TEST(ReplayVerifierLimits, ARerunPastItsCpuBudgetIsRefused) {
    TestServer server({}, TestServer::manyRegistrations(),
                      boost::asio::ip::make_address("127.0.0.1"),
                      {.workers = 1, .queue = 4, .cpuBudget = std::chrono::milliseconds(1)});
    const auto reply = upload(server.port(), flights().longer.file, "any");
    expectRefusal(reply, http::status::unprocessable_entity, "budget");
    EXPECT_NE(reply.body().find("1 ms of CPU time"), std::string::npos) << reply.body();
}

} // namespace
