// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/SqliteStorage.h"

#include "StorageCalls.h"
#include "TestServer.h"
#include "server/Schema.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

scores::SubmissionRequest request(std::string user, std::string hash, std::int32_t score1,
                                  std::int32_t score2 = 0, std::string client = {},
                                  std::string session = {}) {
    scores::SubmissionRequest r;
    r.client = std::move(client);
    r.sessionToken = std::move(session);
    r.submission.user = std::move(user);
    r.submission.passHash = std::move(hash);
    r.submission.realName = "Real " + r.submission.user;
    r.submission.score1 = score1;
    r.submission.score2 = score2;
    return r;
}

const std::string HashA = "ZqAAAAAAAAAAA";
const std::string HashB = "ZqBBBBBBBBBBB";

// A second connection to the file, for what the server must live with.
class RawDb {
public:
    explicit RawDb(const std::filesystem::path& file) {
        sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    }
    ~RawDb() { sqlite3_close_v2(db_); }
    void exec(const std::string& sql) {
        char* error = nullptr;
        sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
        const std::string message = error != nullptr ? error : "";
        sqlite3_free(error);
        ASSERT_EQ(message, "") << sql;
    }

private:
    sqlite3* db_ = nullptr;
};

class SqliteStorageTest : public ::testing::Test {
protected:
    std::filesystem::path file() const { return dir.path() / "scores.db"; }
    std::string query(const std::string& sql) { return queryDb(file(), sql); }

    TempDir dir;
    scores::SqliteStorage db{file()};
};

unsigned modeOf(const std::filesystem::path& file) {
    struct stat info {};
    EXPECT_EQ(stat(file.c_str(), &info), 0) << file;
    return info.st_mode & 07777;
}

TEST_F(SqliteStorageTest, TheDatabaseItsLogAndItsKeyAreReadableByTheOwnerOnly) {
    // The file holds every player's sealed password hash and the key file the
    // key that sealed them: no other local user may read either.
    const auto ann = request("ann", HashA, 100);
    recordSync(db, {&ann}, 1);
    EXPECT_EQ(modeOf(file()), 0600u);
    EXPECT_EQ(modeOf(file().string() + "-wal"), 0600u);
    EXPECT_EQ(modeOf(file().string() + ".key"), 0600u);
    EXPECT_EQ(std::filesystem::file_size(file().string() + ".key"), scores::PassKey::KeyBytes);
}

TEST(ScoreDbOpen, APathThatCannotBeADatabaseIsRefusedWithItsName) {
    // Opening fails with a DbError naming the file, never with a crash.
    TempDir dir;
    const std::filesystem::path cases[] = {dir.path() / "no" / "such" / "scores.db", dir.path()};
    for (const auto& path : cases) {
        try {
            scores::SqliteStorage db(path);
            ADD_FAILURE() << path << " was opened";
        } catch (const scores::DbError& error) {
            EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos)
                << error.what();
        }
    }
}

TEST(ScoreDbOpen, AFileThatCanOnlyBeReadIsRefusedForWriting) {
    // SQLite quietly opens such a file for reading only; the server would then
    // fail every submission, so it must not start. Run as an unprivileged user,
    // since root may write any file.
    TempDir dir;
    const auto file = dir.path() / "scores.db";
    { scores::SqliteStorage made(file); }
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    std::filesystem::permissions(file, std::filesystem::perms(0444));
    std::filesystem::permissions(file.string() + ".key", std::filesystem::perms(0444));
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(3);
        }
        try {
            scores::SqliteStorage db(file);
        } catch (const scores::DbError& error) {
            _exit(std::string(error.what()) == "Cannot open " + file.string() + " for writing" ? 0
                                                                                               : 1);
        }
        _exit(2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: another message, 2: opened, 3: no user change";
}

struct MovedCase {
    const char* what;
    void (*move)(const std::filesystem::path& file);
};

class MovedFileTest : public SqliteStorageTest, public ::testing::WithParamInterface<MovedCase> {};

TEST_P(MovedFileTest, FailsTheNextCommitInsteadOfWritingIntoALostFile) {
    // A submission stored in a file that was deleted or replaced is lost when
    // the server stops; the commit must fail before it is acknowledged.
    const auto ann = request("ann", HashA, 100);
    recordSync(db, {&ann}, 1);
    GetParam().move(file());
    const auto bob = request("bob", HashB, 200);
    EXPECT_THROW(recordSync(db, {&bob}, 2), scores::DbError);
}

const MovedCase MovedCases[] = {
    {"Deleted", [](const std::filesystem::path& file) { std::filesystem::remove(file); }},
    {"ReplacedByRename",
     [](const std::filesystem::path& file) {
         const auto other = file.parent_path() / "other.db";
         std::filesystem::copy_file(file, other);
         std::filesystem::rename(other, file);
     }},
};

INSTANTIATE_TEST_SUITE_P(Files, MovedFileTest, ::testing::ValuesIn(MovedCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(ScoreDbMigration, ADatabaseMadeBeforeHashesWereSealedIsSealedOnOpenAndKeepsItsPlayers) {
    // A file written by the earlier server holds wire hashes; opening it seals
    // them, and its players, bests and sessions go on as before.
    TempDir dir;
    const auto file = dir.path() / "scores.db";
    {
        RawDb old(file);
        old.exec(R"sql(
PRAGMA journal_mode = WAL;
CREATE TABLE players (id INTEGER PRIMARY KEY, name BLOB NOT NULL, name_key BLOB NOT NULL UNIQUE,
    pass_hash TEXT NOT NULL, registered INTEGER NOT NULL, best1 INTEGER NOT NULL DEFAULT 0,
    best1_real_name BLOB, best1_at INTEGER, best2 INTEGER NOT NULL DEFAULT 0,
    best2_real_name BLOB, best2_at INTEGER);
CREATE TABLE submissions (id INTEGER PRIMARY KEY, player INTEGER NOT NULL REFERENCES players(id),
    user BLOB NOT NULL, real_name BLOB NOT NULL, score1 INTEGER NOT NULL,
    score2 INTEGER NOT NULL, at INTEGER NOT NULL);
CREATE TABLE sessions (token TEXT PRIMARY KEY, created INTEGER NOT NULL) WITHOUT ROWID;
INSERT INTO players VALUES (1, CAST('Ann' AS BLOB), CAST('ann' AS BLOB), 'ZqAAAAAAAAAAA', 5,
    700, CAST('Ann A' AS BLOB), 5, 0, NULL, NULL);
INSERT INTO players VALUES (2, CAST('Bob' AS BLOB), CAST('bob' AS BLOB), 'ZqBBBBBBBBBBB', 6,
    300, CAST('Bob B' AS BLOB), 6, 0, NULL, NULL);
INSERT INTO submissions VALUES (1, 1, CAST('Ann' AS BLOB), CAST('Ann A' AS BLOB), 700, 0, 5);
INSERT INTO submissions VALUES (2, 2, CAST('Bob' AS BLOB), CAST('Bob B' AS BLOB), 300, 0, 6);
INSERT INTO sessions VALUES ('00112233445566778899aabbccddeeff', 5);
)sql");
    }
    scores::SqliteStorage db(file);
    EXPECT_EQ(queryDb(file, "SELECT COUNT(*) FROM players WHERE pass_hash LIKE 'Zq%'"), "0");
    EXPECT_EQ(queryDb(file, "SELECT MAX(version) FROM schema_version"),
              std::to_string(scores::migrations().back().version));

    const auto ann = request("ann", HashA, 100, 0, {}, "00112233445566778899aabbccddeeff");
    const auto bobWrong = request("bob", HashA, 900);
    const auto outcomes = recordSync(db, {&ann, &bobWrong}, 10);
    EXPECT_TRUE(outcomes[0].accepted);
    EXPECT_TRUE(outcomes[0].returning);
    EXPECT_EQ(outcomes[0].standings[0].best, 700);
    EXPECT_EQ(outcomes[0].standings[0].rank, 1);
    EXPECT_EQ(outcomes[0].standings[0].players, 2);
    EXPECT_FALSE(outcomes[1].accepted);
    EXPECT_EQ(queryDb(file, "SELECT COUNT(*) FROM submissions"), "3");

    // Opening again finds nothing left to do.
    const std::string sealed = queryDb(file, "SELECT pass_hash FROM players WHERE id = 1");
    { scores::SqliteStorage again(file); }
    EXPECT_EQ(queryDb(file, "SELECT pass_hash FROM players WHERE id = 1"), sealed);
}

TEST_F(SqliteStorageTest, AWriteLockHeldElsewhereMakesRecordBusyAtOnceAndStoresNothing) {
    // Waiting for the lock inside SQLite would stall the server's event loop;
    // record reports the lock at once so that the caller can try again later.
    RawDb other(file());
    other.exec("BEGIN IMMEDIATE");
    const auto ann = request("ann", HashA, 100);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(recordSync(db, {&ann}, 1), scores::DbBusy);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    other.exec("ROLLBACK");
    EXPECT_TRUE(recordSync(db, {&ann}, 2).front().accepted);
    EXPECT_EQ(query("SELECT COUNT(*) FROM submissions"), "1");
}

TEST_F(SqliteStorageTest, AFailedBatchLeavesNothingBehindOnDiskOrInMemory) {
    // When a batch fails half-way, none of it is stored, and the ranks and the
    // remembered players are those of before: the name is still free.
    const auto zed = request("zed", HashB, 50);
    recordSync(db, {&zed}, 1);
    // Another connection makes the insert of bob's submission fail.
    query("CREATE TRIGGER fail BEFORE INSERT ON submissions WHEN NEW.user = CAST('bob' AS BLOB) "
          "BEGIN SELECT RAISE(ABORT, 'disk on fire'); END");
    const auto ann = request("ann", HashA, 100);
    const auto bob = request("bob", HashA, 500);
    EXPECT_THROW(recordSync(db, {&ann, &bob}, 2), scores::DbError);
    query("DROP TRIGGER fail");

    EXPECT_EQ(query("SELECT COUNT(*) FROM players"), "1");
    const auto annAgain = request("ann", HashB, 10);
    const auto outcome = recordSync(db, {&annAgain}, 3).front();
    EXPECT_TRUE(outcome.accepted);
    EXPECT_EQ(outcome.standings[0].rank, 2);
    EXPECT_EQ(outcome.standings[0].players, 2);
}

TEST_F(SqliteStorageTest, ChangesMadeByAnotherConnectionReachTheRanks) {
    // The ranks kept in memory follow the file when something else writes it.
    const auto ann = request("ann", HashA, 100);
    recordSync(db, {&ann}, 1);
    query("UPDATE players SET best1 = 900, best1_at = 5 WHERE name = CAST('ann' AS BLOB)");
    const auto bob = request("bob", HashB, 500);
    const auto outcome = recordSync(db, {&bob}, 6).front();
    EXPECT_EQ(outcome.standings[0].rank, 2);
    const auto board = leaderboardSync(db, {20});
    ASSERT_EQ(board[0].size(), 2u);
    EXPECT_EQ(board[0][0].user, "ann");
    EXPECT_EQ(board[0][0].score, 900);
}

TEST_F(SqliteStorageTest, TheLogIsCopiedIntoTheDatabaseFileInTheBackground) {
    // Commits only append to the write-ahead log; once it is long, the log is
    // copied into the database file without waiting for the server to stop.
    for (int i = 0; i < 600; ++i) {
        const auto one = request("p" + std::to_string(i), HashA, i + 1);
        const auto two = request("q" + std::to_string(i), HashB, i + 1);
        recordSync(db, {&one, &two}, i);
    }
    // The file alone, without the log, as a copy taken while the server runs.
    const auto copy = dir.path() / "copy.db";
    auto rowsInFile = [&] {
        std::filesystem::copy_file(file(), copy, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove(dir.path() / "copy.db-wal");
        const std::string rows = queryDb(copy, "SELECT COUNT(*) FROM submissions");
        // A copy taken in the middle of a checkpoint may not open: that counts as none.
        return rows.find_first_not_of("0123456789") == std::string::npos ? std::stoi(rows) : 0;
    };
    int rows = 0;
    for (int attempt = 0; attempt < 100 && rows == 0; ++attempt) {
        std::this_thread::sleep_for(100ms);
        rows = rowsInFile();
    }
    EXPECT_GT(rows, 0);
}

TEST_F(SqliteStorageTest, TheLogStaysBoundedUnderASteadyStreamOfCommits) {
    // A checkpoint beside a writer that never pauses never catches up, so the log
    // would grow without end; it must start over once it is long.
    // Well over twice the frames at which the log must start over.
    for (int i = 0; i < 8000; ++i) {
        const auto one = request("p" + std::to_string(i), HashA, i + 1);
        const auto two = request("q" + std::to_string(i), HashB, i + 1);
        recordSync(db, {&one, &two}, i);
    }
    constexpr std::uintmax_t FrameBytes = 24 + 4096;
    // The log starts over at the first commit after a complete checkpoint; on a
    // loaded machine the background checkpoint takes a few hundred commits of
    // about eight frames each (two players, two sessions and their indexes).
    EXPECT_LT(std::filesystem::file_size(dir.path() / "scores.db-wal"),
              (scores::Checkpointer::FramesPerRestart + 3000) * FrameBytes);
    EXPECT_EQ(query("SELECT COUNT(*) FROM submissions"), "16000");
}

} // namespace
