// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/Storage.h"

#include "PgTestDb.h"
#include "StorageCalls.h"
#include "TestServer.h"
#include "common/Latin1.h"
#include "server/PassKey.h"
#include "server/Schema.h"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <sqlite3.h>

namespace scores {

// Outcomes by name in a failure's message.
void PrintTo(ReplayOutcome outcome, std::ostream* out) {
    constexpr const char* Names[] = {"Stored", "NoSession", "OtherPlayer", "NotCurrentBest"};
    *out << Names[static_cast<int>(outcome)];
}

} // namespace scores

namespace {

using scores::Engine;

const std::string HashA = "ZqAAAAAAAAAAA";
const std::string HashB = "ZqBBBBBBBBBBB";
constexpr std::int64_t Day = 24 * 3600 * 1000LL;

scores::SubmissionRequest request(std::string user, std::string hash, std::int32_t score1,
                                  std::int32_t score2 = 0, std::string client = {},
                                  std::string session = {}) {
    scores::SubmissionRequest r;
    r.submission.user = std::move(user);
    r.submission.passHash = std::move(hash);
    r.submission.realName = "Real " + r.submission.user;
    r.submission.score1 = score1;
    r.submission.score2 = score2;
    r.client = std::move(client);
    r.sessionToken = std::move(session);
    return r;
}

scores::RecordOutcome recordOne(scores::Storage& store, const scores::SubmissionRequest& one,
                                std::int64_t at) {
    return recordSync(store, {&one}, at).front();
}

// Both engines behind the one interface, each on a fresh database.
class StorageTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        if (GetParam() == Engine::Postgres) {
            if (!PgTestDb::available()) {
                GTEST_FAIL() << "no test PostgreSQL server: run through ctest, which starts one";
            }
            pg.emplace();
        }
    }
    std::string where() const { return pg ? pg->uri() : (dir.path() / "scores.db").string(); }
    std::unique_ptr<scores::Storage> open(scores::StorageLimits limits = {}) const {
        return scores::openStorage(where(), limits);
    }
    std::string query(const std::string& sql) const {
        return pg ? pg->query(sql) : queryDb(dir.path() / "scores.db", sql);
    }
    void exec(const std::string& sql) const {
        if (pg) {
            pg->exec(sql);
            return;
        }
        sqlite3* db = nullptr;
        sqlite3_open((dir.path() / "scores.db").c_str(), &db);
        char* error = nullptr;
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
        const std::string message = error != nullptr ? error : "";
        sqlite3_free(error);
        sqlite3_close(db);
        ASSERT_EQ(message, "");
    }
    // A byte string literal in the engine's dialect.
    std::string blob(const std::string& text) const {
        return pg ? "'" + text + "'::bytea" : "CAST('" + text + "' AS BLOB)";
    }

    TempDir dir;
    std::optional<PgTestDb> pg;
};

TEST_P(StorageTest, ABatchKeepsTheFirstHashOfANameAndEachBestInOrder) {
    // Submissions committed together still meet the password rule (names
    // matched ignoring case) and the bests in order, as if each came alone: a
    // later one in the batch sees the earlier ones; ranks count higher bests.
    const auto store = open();
    const auto first = request("ann", HashA, 100);
    const auto wrongPassword = request("ANN", HashB, 900);
    const auto better = request("Ann", HashA, 300, 7);
    const auto other = request("bob", HashB, 200);
    const auto outcomes = recordSync(*store, {&first, &wrongPassword, &better, &other}, 1000);

    ASSERT_EQ(outcomes.size(), 4u);
    EXPECT_TRUE(outcomes[0].accepted);
    EXPECT_FALSE(outcomes[1].accepted);
    EXPECT_TRUE(outcomes[2].accepted);
    EXPECT_TRUE(outcomes[3].accepted);
    EXPECT_EQ(outcomes[2].standings[0].best, 300);
    EXPECT_EQ(outcomes[2].standings[0].rank, 1);
    EXPECT_EQ(outcomes[2].standings[1].best, 7);
    EXPECT_EQ(outcomes[3].standings[0].rank, 2);
    EXPECT_EQ(outcomes[3].standings[0].players, 2);
    EXPECT_EQ(outcomes[3].standings[1].best, 0);
    EXPECT_EQ(outcomes[3].standings[1].players, 1);
    EXPECT_EQ(query("SELECT COUNT(*) FROM submissions"), "3");
    EXPECT_EQ(query("SELECT best1 FROM players WHERE name = " + blob("ann")), "300");
    EXPECT_EQ(query("SELECT best2 FROM players WHERE name = " + blob("ann")), "7");
}

TEST_P(StorageTest, OneNameTwiceInABatchKeepsBothBestsAndCountsEachPost) {
    // A statement takes many submissions of a batch at once; one name's
    // submissions must still land one after the other, or one of its bests
    // is lost and its posts count once.
    scores::StorageLimits limits;
    limits.submissionsPerPlayer = 2;
    const auto store = open(limits);
    recordOne(*store, request("ann", HashA, 1), 1000);
    const auto game1 = request("ann", HashA, 300, 0);
    const auto game2 = request("ANN", HashA, 0, 500);
    const auto third = request("Ann", HashA, 10, 10);
    const auto outcomes = recordSync(*store, {&game1, &game2, &third}, 2000);

    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[1].standings[0].best, 300);
    EXPECT_EQ(outcomes[1].standings[1].best, 500);
    EXPECT_EQ(query("SELECT best1 FROM players WHERE name = " + blob("ann")), "300");
    EXPECT_EQ(query("SELECT best2 FROM players WHERE name = " + blob("ann")), "500");
    EXPECT_EQ(query("SELECT COUNT(*) FROM submissions"), "2");
}

TEST_P(StorageTest, ASubmissionSentAgainWithinTenMinutesIsAnsweredAsStoredAndStoredOnce) {
    // A client unsure whether its submission was stored sends it again: the
    // same player (names match ignoring case), scores and real name within ten
    // minutes of a stored one add no row, and the answer is the same as the
    // first. Anything that differs, or comes later, is a submission of its own.
    const auto store = open();
    constexpr std::int64_t Minute = 60 * 1000;
    const auto first = request("ann", HashA, 100, 7);
    EXPECT_TRUE(recordOne(*store, first, 1000).accepted);
    auto again = request("ANN", HashA, 100, 7);
    again.submission.realName = first.submission.realName;
    const auto repeated = recordOne(*store, again, 1000 + 10 * Minute);
    EXPECT_TRUE(repeated.accepted);
    EXPECT_EQ(repeated.standings[0].best, 100);
    EXPECT_EQ(repeated.standings[0].rank, 1);
    EXPECT_EQ(query("SELECT COUNT(*) FROM submissions"), "1");

    auto otherName = first;
    otherName.submission.realName = "Ann B.";
    const auto otherScore = request("ann", HashA, 100, 8);
    const auto wrongPassword = request("ann", HashB, 100, 7);
    const auto outcomes = recordSync(*store, {&otherName, &otherScore, &wrongPassword}, 2000);
    EXPECT_FALSE(outcomes[2].accepted);
    EXPECT_EQ(query("SELECT COUNT(*) FROM submissions"), "3");

    EXPECT_TRUE(recordOne(*store, first, 1001 + 10 * Minute).accepted);
    EXPECT_EQ(query("SELECT COUNT(*) FROM submissions"), "4");
}

TEST_P(StorageTest, OnlyASealedHashIsStoredAndItStillTellsTheRightPasswordAfterReopening) {
    // The wire hash lets anyone post as the player; the database keeps a keyed
    // hash of it, and a new process with the same database checks it alike.
    recordOne(*open(), request("ann", HashA, 1), 1);
    const std::string stored = query("SELECT pass_hash FROM players");
    EXPECT_EQ(stored.find(HashA), std::string::npos) << stored;
    EXPECT_EQ(stored.rfind("b2k1$", 0), 0u) << stored;

    const auto again = request("ann", HashA, 2);
    const auto wrong = request("ann", HashB, 3);
    const auto outcomes = recordSync(*open(), {&again, &wrong}, 2);
    EXPECT_TRUE(outcomes[0].accepted);
    EXPECT_FALSE(outcomes[1].accepted);
}

TEST_P(StorageTest, ASessionHandedOutByOneInstanceIsKnownToAnotherForThirtyDays) {
    // Sessions live in the database: any process greets a returning player,
    // until the session is thirty days old.
    const auto one = open();
    const auto two = open();
    const std::string token = recordOne(*one, request("ann", HashA, 1), 1000).newSession;
    ASSERT_FALSE(token.empty());
    const auto soon = request("ann", HashA, 2, 0, {}, token);
    EXPECT_TRUE(recordSync(*two, {&soon}, 1000 + 29 * Day).front().returning);
    const auto late = request("ann", HashA, 3, 0, {}, token);
    const auto outcome = recordSync(*two, {&late}, 1000 + 30 * Day + 1).front();
    EXPECT_FALSE(outcome.returning);
    EXPECT_FALSE(outcome.newSession.empty());
}

TEST_P(StorageTest, AFloodOfCookieLessSubmissionsKeepsOnlyTheNewestSessions) {
    // Beyond the cap the oldest sessions of the client are deleted, so the
    // table cannot grow without bound.
    scores::StorageLimits limits;
    limits.sessionsPerClient = 5;
    const auto store = open(limits);
    std::vector<std::string> tokens;
    for (int i = 0; i < 20; ++i) {
        const auto one = request("ann", HashA, i);
        tokens.push_back(recordSync(*store, {&one}, 1000 + i).front().newSession);
        ASSERT_LE(std::stoi(query("SELECT COUNT(*) FROM sessions")), 5) << i;
    }
    const auto newest = request("ann", HashA, 1, 0, {}, tokens.back());
    const auto oldest = request("ann", HashA, 1, 0, {}, tokens.front());
    const auto outcomes = recordSync(*store, {&newest, &oldest}, 2000);
    EXPECT_TRUE(outcomes[0].returning);
    EXPECT_FALSE(outcomes[1].returning);
}

TEST_P(StorageTest, OneClientRegistersOnlySoManyNewNamesPerWindow) {
    // Beyond the limit a new name from the same client is refused and nothing
    // of it stored; its known names and other clients are not held back.
    scores::StorageLimits limits;
    limits.registrationsPerClient = 2;
    const auto store = open(limits);
    const auto a = request("a", HashA, 1, 0, "192.0.2.1");
    const auto b = request("b", HashA, 1, 0, "192.0.2.1");
    const auto c = request("c", HashA, 1, 0, "192.0.2.1");
    const auto aAgain = request("a", HashA, 5, 0, "192.0.2.1");
    const auto other = request("d", HashA, 1, 0, "2001:db8::/64");
    const auto outcomes = recordSync(*store, {&a, &b, &c, &aAgain, &other}, 1000);
    const bool refused[] = {false, false, true, false, false};
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        EXPECT_EQ(outcomes[i].registrationRefused, refused[i]) << i;
        EXPECT_EQ(outcomes[i].accepted, !refused[i]) << i;
    }
    EXPECT_EQ(query("SELECT COUNT(*) FROM players"), "3");
    EXPECT_EQ(query("SELECT COUNT(*) FROM submissions"), "4");
    const auto cLater = request("c", HashA, 1, 0, "192.0.2.1");
    EXPECT_TRUE(recordSync(*store, {&cLater}, 1000 + 3600 * 1000 + 1).front().accepted);
}

TEST_P(StorageTest, ACommitByAnotherInstanceIsInTheNextRanksAndBoard) {
    // What one process stores, another counts at once: no rank or board is
    // served from a picture the other's commit made stale.
    const auto one = open();
    const auto two = open();
    recordOne(*one, request("ann", HashA, 100), 1);
    EXPECT_EQ(recordOne(*two, request("bob", HashB, 50), 2).standings[0].rank, 2);
    const auto ann = recordOne(*one, request("ann", HashA, 10), 3);
    EXPECT_EQ(ann.standings[0].players, 2);
    recordOne(*one, request("bob", HashB, 500), 4);
    const auto board = leaderboardSync(*two, {20});
    ASSERT_EQ(board[0].size(), 2u);
    EXPECT_EQ(board[0][0].user, "bob");
    EXPECT_EQ(board[0][0].score, 500);
    EXPECT_EQ(board[0][1].rank, 2);
}

TEST_P(StorageTest, TheBoardIsBestFirstTheEarlierFirstOnATieAndTiesShareARank) {
    // Leaderboard order: best down, then the date the best was reached; a rank
    // is one more than the number of higher bests.
    const auto store = open();
    recordOne(*store, request("late", HashA, 500), 30);
    recordOne(*store, request("early", HashA, 500, 9), 20);
    recordOne(*store, request("top", HashA, 900), 40);
    recordOne(*store, request("none", HashA, 0), 50);
    const auto board = leaderboardSync(*store, {20});
    ASSERT_EQ(board[0].size(), 3u);
    const std::string users[] = {"top", "early", "late"};
    const std::int64_t ranks[] = {1, 2, 2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(board[0][i].user, users[i]);
        EXPECT_EQ(board[0][i].rank, ranks[i]);
        EXPECT_EQ(board[0][i].realName, "Real " + users[i]);
    }
    EXPECT_EQ(board[0][1].at, 20);
    ASSERT_EQ(board[1].size(), 1u);
    EXPECT_EQ(board[1][0].user, "early");
    EXPECT_EQ(leaderboardSync(*store, {2})[0].size(), 2u);
}

TEST_P(StorageTest, ADatabaseOfTheFirstSchemaIsMigratedAndItsWireHashesSealed) {
    // Both engines take the same steps from the version they find: a database
    // made before hashes were sealed keeps its players, and the right password
    // still posts.
    exec(std::string(scores::migrations().front().sql(GetParam())));
    exec("INSERT INTO players (name, name_key, pass_hash, registered, best1, best1_at) VALUES (" +
         blob("Ann") + ", " + blob("ann") + ", '" + HashA + "', 5, 700, 5)");
    const auto store = open();
    EXPECT_EQ(query("SELECT COUNT(*) FROM players WHERE pass_hash LIKE 'Zq%'"), "0");
    EXPECT_EQ(query("SELECT MAX(version) FROM schema_version"),
              std::to_string(scores::migrations().back().version));
    const auto right = request("ann", HashA, 1);
    const auto wrong = request("ann", HashB, 1);
    const auto outcomes = recordSync(*store, {&right, &wrong}, 10);
    EXPECT_TRUE(outcomes[0].accepted);
    EXPECT_EQ(outcomes[0].standings[0].best, 700);
    EXPECT_FALSE(outcomes[1].accepted);
}

TEST_P(StorageTest, ARowLockedByAnotherConnectionMakesRecordBusyAtOnceAndStoresNothing) {
    // Waiting for a lock inside the database would stall the server's event
    // loop: record reports it at once (nothing stored) so that the caller can
    // try again later, and succeeds once the lock is gone.
    const auto store = open();
    recordOne(*store, request("ann", HashA, 1), 1);
    const auto ann = request("ann", HashA, 100);
    {
        std::optional<PgTestDb::Session> pgLock;
        sqlite3* sqliteLock = nullptr;
        if (pg) {
            pgLock.emplace(pg->uri(), "BEGIN; SELECT id FROM players FOR UPDATE");
        } else {
            sqlite3_open((dir.path() / "scores.db").c_str(), &sqliteLock);
            sqlite3_exec(sqliteLock, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        }
        const auto started = std::chrono::steady_clock::now();
        EXPECT_THROW(recordSync(*store, {&ann}, 2), scores::DbBusy);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
        sqlite3_close_v2(sqliteLock);
    }
    EXPECT_EQ(query("SELECT COUNT(*) FROM submissions"), "1");
    EXPECT_TRUE(recordSync(*store, {&ann}, 3).front().accepted);
    EXPECT_EQ(query("SELECT COUNT(*) FROM submissions"), "2");
}

TEST_P(StorageTest, RanksAndPlayerCountsAreExactWhereverTheBestsFall) {
    // Ranks come from counts per level of the best; they must agree with
    // counting higher bests, for bests near the levels' edges, on ties, and
    // after bests move up.
    const auto store = open();
    std::vector<std::int32_t> bests;
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    const std::int32_t edges[] = {1, 63, 64, 65, 4095, 4096, 4097, 262143, 262144, 21474836};
    std::vector<scores::SubmissionRequest> requests;
    for (int i = 0; i < 120; ++i) {
        const std::int32_t best = i < 10       ? edges[i]
                                  : i % 3 == 0 ? bests[next() % bests.size()] // a tie
                                               : static_cast<std::int32_t>(next() % 21474836) + 1;
        bests.push_back(best);
        requests.push_back(request("p" + std::to_string(i), HashA, best));
    }
    // Some players better themselves, level by level.
    for (int i = 0; i < 30; ++i) {
        const int who = static_cast<int>(next() % bests.size());
        bests[who] = std::min<std::int32_t>(21474836,
                                            bests[who] + static_cast<std::int32_t>(next() % 70000));
        requests.push_back(request("p" + std::to_string(who), HashA, bests[who]));
    }
    std::vector<const scores::SubmissionRequest*> batch;
    for (const auto& r : requests) {
        batch.push_back(&r);
    }
    // Half in one batch, the rest one by one.
    const auto half = batch.size() / 2;
    recordSync(*store, {batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(half)}, 10);
    for (std::size_t i = half; i < batch.size(); ++i) {
        recordSync(*store, {batch[i]}, 11);
    }
    for (std::size_t i = 0; i < 120; ++i) {
        const auto one = request("p" + std::to_string(i), HashA, 0);
        const auto outcome = recordOne(*store, one, 20);
        std::int64_t higher = 0;
        for (const auto other : bests) {
            higher += other > bests[i] ? 1 : 0;
        }
        ASSERT_EQ(outcome.standings[0].best, bests[i]) << i;
        ASSERT_EQ(outcome.standings[0].rank, higher + 1) << i << " best " << bests[i];
        ASSERT_EQ(outcome.standings[0].players, 120);
        ASSERT_EQ(outcome.standings[1].players, 0);
    }
}

TEST_P(StorageTest, APlayerPostingWithoutEndAddsOnlySoManyRowsAndTheBestsStillCount) {
    // A flood of posts from one name stores at most submissionsPerPlayer rows
    // per window; past it the bests and ranks still follow, and the window
    // moving on lets rows in again. Another player is not held back.
    scores::StorageLimits limits;
    limits.submissionsPerPlayer = 3;
    const auto store = open(limits);
    for (int i = 1; i <= 10; ++i) {
        EXPECT_TRUE(recordOne(*store, request("ann", HashA, i * 10), 1000 + i).accepted);
    }
    EXPECT_EQ(query("SELECT COUNT(*) FROM submissions"), "3");
    EXPECT_EQ(query("SELECT best1 FROM players WHERE name = " + blob("ann")), "100");
    EXPECT_EQ(recordOne(*store, request("bob", HashB, 50), 1020).standings[0].rank, 2);
    EXPECT_EQ(query("SELECT COUNT(*) FROM submissions"), "4");
    recordOne(*store, request("ann", HashA, 5), 1000 + 3600 * 1000 + 1);
    EXPECT_EQ(query("SELECT COUNT(*) FROM submissions"), "5");
}

TEST_P(StorageTest, AClientFloodingSessionsPushesOutOnlyItsOwn) {
    // Each client keeps at most sessionsPerClient sessions: a client posting
    // without cookies loses its own oldest, never another client's.
    scores::StorageLimits limits;
    limits.sessionsPerClient = 5;
    const auto store = open(limits);
    const std::string kept =
        recordOne(*store, request("ann", HashA, 1, 0, "198.51.100.7"), 1000).newSession;
    ASSERT_FALSE(kept.empty());
    for (int i = 0; i < 50; ++i) {
        const auto flood = request("bot", HashB, i, 0, "203.0.113.9");
        recordSync(*store, {&flood, &flood}, 2000 + i);
    }
    EXPECT_EQ(query("SELECT COUNT(*) FROM sessions WHERE client = " + blob("203.0.113.9")), "5");
    const auto back = request("ann", HashA, 2, 0, "198.51.100.7", kept);
    EXPECT_TRUE(recordOne(*store, back, 3000).returning);
}

TEST_P(StorageTest, ExpiredSessionsArePrunedInSmallStepsPerBatch) {
    // Pruning never deletes more than sessionPruneStep rows in one batch, so
    // no batch stalls on it, and the expired ones are all gone after a few.
    scores::StorageLimits limits;
    limits.sessionPruneStep = 10;
    limits.sessionUpkeepEvery = 1;
    limits.sessionsPerClient = 1000;
    const auto store = open(limits);
    const auto one = request("ann", HashA, 1, 0, "192.0.2.1");
    for (int i = 0; i < 4; ++i) {
        std::vector<scores::SubmissionRequest> many(10, one);
        std::vector<const scores::SubmissionRequest*> batch;
        for (const auto& r : many) {
            batch.push_back(&r);
        }
        recordSync(*store, batch, 1000 + i);
    }
    EXPECT_EQ(query("SELECT COUNT(*) FROM sessions"), "40");
    const std::int64_t later = 1000 + 31 * Day;
    const auto fresh = request("ann", HashA, 1, 0, "192.0.2.2");
    recordSync(*store, {&fresh}, later);
    EXPECT_EQ(query("SELECT COUNT(*) FROM sessions"), "31"); // 40 - 10 + 1
    for (int i = 1; i <= 3; ++i) {
        recordSync(*store, {&fresh}, later + i);
    }
    EXPECT_EQ(query("SELECT COUNT(*) FROM sessions"), "4");
}

constexpr std::int64_t Minute = 60 * 1000LL;

// A verified replay as the page hands it over: the key is the header's
// player folded; the digest only has to be the file's own.
scores::ReplayUpload upload(std::string token, std::string_view player, int game,
                            std::int32_t score, std::string file) {
    scores::ReplayUpload u;
    u.sessionToken = std::move(token);
    u.nameKey = common::latin1::foldCase(player);
    u.game = game;
    u.score = score;
    u.digest = "digest of " + file;
    u.file = std::move(file);
    return u;
}

std::vector<scores::ReplayOutcome> storeOne(scores::Storage& store, scores::ReplayUpload one,
                                            std::int64_t at) {
    return storeReplaysSync(store, {std::move(one)}, at);
}

const scores::LeaderboardEntry* entryOf(const std::vector<scores::LeaderboardEntry>& board,
                                        const std::string& user) {
    for (const auto& entry : board) {
        if (entry.user == user) {
            return &entry;
        }
    }
    return nullptr;
}

TEST_P(StorageTest, AReplayIsStoredOnlyForTheCurrentBestOfThePlayerItsSessionWasBoundToLately) {
    // A session is bound to the player whose accepted submission used it
    // last (a new one or a returning one), for replayBinding; a replay is
    // stored for that player's current best alone. Each case answers the
    // same alone and mixed with all the others in one batch.
    using Outcome = scores::ReplayOutcome;
    const auto store = open();
    const std::int64_t now = 100 * Day;
    const std::string ann =
        recordOne(*store, request("Ann", HashA, 500, 70), now - 1000).newSession;
    const std::string bob = recordOne(*store, request("bob", HashB, 300), now - 1000).newSession;
    const std::string zoe = recordOne(*store, request("Zo\xEB", HashA, 250), now - 1000).newSession;
    // Cid's session is an old one, bound again by his returning submission.
    const std::string cid = recordOne(*store, request("cid", HashA, 100), now - Day).newSession;
    ASSERT_TRUE(recordOne(*store, request("cid", HashA, 400, 0, {}, cid), now - Minute).returning);
    const std::string dan =
        recordOne(*store, request("dan", HashA, 200), now - 10 * Minute).newSession;
    const std::string eve =
        recordOne(*store, request("eve", HashA, 150), now - 10 * Minute + 1).newSession;
    // A refused submission binds nothing: Ann's session stays hers.
    ASSERT_FALSE(recordOne(*store, request("bob", HashA, 1, 0, {}, ann), now - 500).accepted);
    for (const auto& token : {ann, bob, zoe, cid, dan, eve}) {
        ASSERT_FALSE(token.empty());
    }

    struct Case {
        const char* what;
        scores::ReplayUpload upload;
        Outcome expected;
    };
    const Case cases[] = {
        {"stored", upload(ann, "Ann", 1, 500, "ann1"), Outcome::Stored},
        {"the other game", upload(ann, "Ann", 2, 70, "ann2"), Outcome::Stored},
        {"a returning session", upload(cid, "cid", 1, 400, "cid1"), Outcome::Stored},
        {"bound just within the binding", upload(eve, "eve", 1, 150, "eve1"), Outcome::Stored},
        {"a name differing in case", upload(zoe, "ZO\xCB", 1, 250, "zoe1"), Outcome::Stored},
        {"no session", upload("", "Ann", 1, 500, "ann-none"), Outcome::NoSession},
        {"an unknown session", upload("00112233445566778899aabbccddeeff", "Ann", 1, 500, "ann-x"),
         Outcome::NoSession},
        {"bound as long ago as the binding", upload(dan, "dan", 1, 200, "dan1"),
         Outcome::NoSession},
        {"another player's session", upload(bob, "Ann", 1, 500, "ann-bob"), Outcome::OtherPlayer},
        {"below the best", upload(ann, "Ann", 1, 499, "ann-499"), Outcome::NotCurrentBest},
        {"above the best", upload(ann, "Ann", 1, 501, "ann-501"), Outcome::NotCurrentBest},
        {"a game without a best", upload(bob, "bob", 2, 0, "bob2"), Outcome::NotCurrentBest},
    };
    std::vector<scores::ReplayUpload> all;
    for (const auto& c : cases) {
        EXPECT_EQ(storeOne(*store, c.upload, now), std::vector{c.expected}) << c.what;
        all.push_back(c.upload);
    }
    const auto together = storeReplaysSync(*store, all, now);
    ASSERT_EQ(together.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(together[i], cases[i].expected) << cases[i].what;
    }
    // Each stored once, in place of itself; nothing of the rest.
    EXPECT_EQ(query("SELECT COUNT(*) FROM replays"), "5");

    const auto board = leaderboardSync(*store, {20});
    const std::pair<std::string, std::string> marks[] = {
        {"Ann", "ann1"}, {"cid", "cid1"}, {"Zo\xEB", "zoe1"}, {"bob", ""}, {"dan", ""}};
    for (const auto& [user, file] : marks) {
        const auto* entry = entryOf(board[0], user);
        ASSERT_NE(entry, nullptr) << user;
        EXPECT_EQ(entry->verified, !file.empty()) << user;
        EXPECT_EQ(entry->replayDigest, file.empty() ? "" : "digest of " + file) << user;
    }
    ASSERT_EQ(board[1].size(), 1u);
    EXPECT_TRUE(board[1][0].verified);
}

TEST_P(StorageTest, ANewBestDropsItsReplayAndMarkAndAnotherReplayOfAGameReplacesTheFirst) {
    // Whoever writes a best, the replay of the old one goes in the same
    // transaction: a download by its digest finds nothing. A second replay
    // of the same best takes the first one's place.
    const auto store = open();
    const std::string ann = recordOne(*store, request("Ann", HashA, 500, 70), 1000).newSession;
    const auto first1 = upload(ann, "ann", 1, 500, std::string("game 1\0run\xff", 11));
    const auto first2 = upload(ann, "ann", 2, 70, "game 2 run");
    ASSERT_EQ(storeReplaysSync(*store, {first1, first2}, 2000),
              (std::vector{scores::ReplayOutcome::Stored, scores::ReplayOutcome::Stored}));
    const auto stored = replaySync(*store, first1.digest);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->file, first1.file);
    EXPECT_EQ(stored->user, "Ann");
    EXPECT_EQ(stored->game, 1);
    EXPECT_EQ(stored->score, 500);

    const auto again = upload(ann, "ann", 2, 70, "game 2 run, again");
    ASSERT_EQ(storeOne(*store, again, 3000), std::vector{scores::ReplayOutcome::Stored});
    EXPECT_FALSE(replaySync(*store, first2.digest));
    const auto replaced = replaySync(*store, again.digest);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->file, again.file);

    // A lower score leaves the best, and so its replay; a higher one drops it.
    recordOne(*store, request("Ann", HashA, 400, 70), 4000);
    EXPECT_TRUE(replaySync(*store, first1.digest));
    recordOne(*store, request("Ann", HashA, 600, 70), 5000);
    EXPECT_FALSE(replaySync(*store, first1.digest));
    EXPECT_TRUE(replaySync(*store, again.digest));
    EXPECT_EQ(query("SELECT COUNT(*) FROM replays"), "1");
    const auto board = leaderboardSync(*store, {20});
    EXPECT_FALSE(board[0].at(0).verified);
    EXPECT_EQ(board[0].at(0).replayDigest, "");
    EXPECT_TRUE(board[1].at(0).verified);
    EXPECT_EQ(board[1].at(0).replayDigest, again.digest);
    // The replay of the old best no longer counts.
    EXPECT_EQ(storeOne(*store, first1, 5001), std::vector{scores::ReplayOutcome::NotCurrentBest});
}

TEST_P(StorageTest, TheVerifiedBoardListsVerifiedBestsOnlyWithRanksCountingEveryBest) {
    const auto store = open();
    struct Player {
        const char* name;
        std::int32_t best;
        bool replay;
    };
    const Player players[] = {{"top", 900, false}, {"two", 800, true},   {"tie", 800, false},
                              {"four", 700, true}, {"five", 600, false}, {"six", 500, true}};
    std::int64_t at = 1000;
    for (const auto& p : players) {
        const std::string token =
            recordOne(*store, request(p.name, HashA, p.best), ++at).newSession;
        if (p.replay) {
            ASSERT_EQ(storeOne(*store, upload(token, p.name, 1, p.best, p.name), at),
                      std::vector{scores::ReplayOutcome::Stored});
        }
    }
    const auto verified = leaderboardSync(*store, {20, true});
    const std::vector<std::pair<std::string, std::int64_t>> expected = {
        {"two", 2}, {"four", 4}, {"six", 6}};
    ASSERT_EQ(verified[0].size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(verified[0][i].user, expected[i].first);
        EXPECT_EQ(verified[0][i].rank, expected[i].second) << expected[i].first;
        EXPECT_TRUE(verified[0][i].verified);
        EXPECT_EQ(verified[0][i].replayDigest, "digest of " + expected[i].first);
        EXPECT_EQ(verified[0][i].realName, "Real " + expected[i].first);
    }
    EXPECT_TRUE(verified[1].empty());
    EXPECT_EQ(leaderboardSync(*store, {2, true})[0].size(), 2u);
    // The whole board still lists every best, the verified ones marked.
    const auto every = leaderboardSync(*store, {20});
    ASSERT_EQ(every[0].size(), std::size(players));
    for (std::size_t i = 0; i < std::size(players); ++i) {
        EXPECT_EQ(every[0][i].user, players[i].name);
        EXPECT_EQ(every[0][i].verified, players[i].replay) << players[i].name;
    }
}

TEST_P(StorageTest, ADatabaseFromBeforeReplaysIsUpgradedInPlaceAndItsSessionsBindOnTheirNextPost) {
    // A database at the last version before replays, with a player and a
    // session: it upgrades on opening, keeps both, and the old session is
    // bound by its player's next post.
    constexpr int BeforeReplays = 5;
    std::optional<scores::PassKey> key;
    if (pg) {
        scores::PassKey::Key bytes{};
        bytes.fill(7);
        std::string hex;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            hex += "07";
        }
        exec("CREATE TABLE server_key (id INTEGER PRIMARY KEY CHECK (id = 1), key BYTEA NOT NULL);"
             "INSERT INTO server_key VALUES (1, '\\x" +
             hex + "')");
        key.emplace(bytes);
    } else {
        key.emplace(scores::PassKey::fromFile(dir.path() / "scores.db.key"));
    }
    for (const auto& step : scores::migrations()) {
        if (step.version <= BeforeReplays) {
            exec(std::string(step.sql(GetParam())));
        }
    }
    const std::string token = "00112233445566778899aabbccddeeff";
    exec(std::string(scores::VersionTableSql) + "; INSERT INTO schema_version VALUES (" +
         std::to_string(BeforeReplays) +
         ");"
         "INSERT INTO players (name, name_key, pass_hash, registered, best1, best1_real_name, "
         "best1_at) VALUES (" +
         blob("Ann") + ", " + blob("ann") + ", '" + key->seal(HashA) + "', 5, 700, " +
         blob("Real Ann") + ", 5);" + "INSERT INTO sessions (token, created) VALUES ('" + token +
         "', 10)");
    const auto store = open();
    EXPECT_EQ(query("SELECT MAX(version) FROM schema_version"),
              std::to_string(scores::migrations().back().version));
    EXPECT_EQ(storeOne(*store, upload(token, "Ann", 1, 700, "run"), 20),
              std::vector{scores::ReplayOutcome::NoSession});
    const auto returning = recordOne(*store, request("ann", HashA, 100, 0, {}, token), 30);
    EXPECT_TRUE(returning.returning);
    EXPECT_EQ(returning.standings[0].best, 700);
    EXPECT_EQ(storeOne(*store, upload(token, "Ann", 1, 700, "run"), 40),
              std::vector{scores::ReplayOutcome::Stored});
    EXPECT_TRUE(leaderboardSync(*store, {20, true})[0].at(0).verified);
}

INSTANTIATE_TEST_SUITE_P(Engines, StorageTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) {
                             return std::string(info.param == Engine::Sqlite ? "Sqlite"
                                                                             : "Postgres");
                         });

} // namespace
