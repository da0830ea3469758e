#include "server/ScoreDb.h"

#include "TestServer.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

scores::SubmissionRequest request(std::string user, std::string hash, std::int32_t score1,
                                  std::int32_t score2 = 0) {
    scores::SubmissionRequest r;
    r.submission.user = std::move(user);
    r.submission.passHash = std::move(hash);
    r.submission.realName = "Real " + r.submission.user;
    r.submission.score1 = score1;
    r.submission.score2 = score2;
    return r;
}

const std::string HashA = "ZqAAAAAAAAAAA";
const std::string HashB = "ZqBBBBBBBBBBB";

class ScoreDbTest : public ::testing::Test {
protected:
    std::filesystem::path file() const { return dir.path() / "scores.db"; }
    std::string query(const std::string& sql) { return queryDb(file(), sql); }

    TempDir dir;
    scores::ScoreDb db{file()};
};

TEST_F(ScoreDbTest, ABatchStoresEachSubmissionAsIfItCameAlone) {
    // Submissions committed together still meet the password rule and the best
    // in order: a later one in the batch sees the earlier ones.
    const auto first = request("ann", HashA, 100);
    const auto wrongPassword = request("ANN", HashB, 900);
    const auto better = request("Ann", HashA, 300, 7);
    const auto other = request("bob", HashB, 200);
    const auto outcomes = db.record({&first, &wrongPassword, &better, &other}, 1000);

    ASSERT_EQ(outcomes.size(), 4u);
    EXPECT_TRUE(outcomes[0].accepted);
    EXPECT_FALSE(outcomes[1].accepted);
    EXPECT_TRUE(outcomes[2].accepted);
    EXPECT_TRUE(outcomes[3].accepted);
    EXPECT_EQ(outcomes[2].standings[0].best, 300);
    EXPECT_EQ(outcomes[2].standings[0].rank, 1);
    EXPECT_EQ(outcomes[3].standings[0].rank, 2);
    EXPECT_EQ(outcomes[3].standings[0].players, 2);
    EXPECT_EQ(query("SELECT COUNT(*) FROM submissions"), "3");
    EXPECT_EQ(query("SELECT best1 || ',' || best2 FROM players WHERE name = CAST('ann' AS BLOB)"),
              "300,7");
}

TEST_F(ScoreDbTest, AFailedBatchLeavesNothingBehindOnDiskOrInMemory) {
    // When a batch fails half-way, none of it is stored, and the ranks and the
    // remembered players are those of before: the name is still free.
    const auto zed = request("zed", HashB, 50);
    db.record({&zed}, 1);
    // Another connection makes the insert of bob's submission fail.
    query("CREATE TRIGGER fail BEFORE INSERT ON submissions WHEN NEW.user = CAST('bob' AS BLOB) "
          "BEGIN SELECT RAISE(ABORT, 'disk on fire'); END");
    const auto ann = request("ann", HashA, 100);
    const auto bob = request("bob", HashA, 500);
    EXPECT_THROW(db.record({&ann, &bob}, 2), scores::DbError);
    query("DROP TRIGGER fail");

    EXPECT_EQ(query("SELECT COUNT(*) FROM players"), "1");
    const auto annAgain = request("ann", HashB, 10);
    const auto outcome = db.record({&annAgain}, 3).front();
    EXPECT_TRUE(outcome.accepted);
    EXPECT_EQ(outcome.standings[0].rank, 2);
    EXPECT_EQ(outcome.standings[0].players, 2);
}

TEST_F(ScoreDbTest, ChangesMadeByAnotherConnectionReachTheRanks) {
    // The ranks kept in memory follow the file when something else writes it.
    const auto ann = request("ann", HashA, 100);
    db.record({&ann}, 1);
    query("UPDATE players SET best1 = 900, best1_at = 5 WHERE name = CAST('ann' AS BLOB)");
    const auto bob = request("bob", HashB, 500);
    const auto outcome = db.record({&bob}, 6).front();
    EXPECT_EQ(outcome.standings[0].rank, 2);
    const auto board = db.leaderboard(20);
    ASSERT_EQ(board[0].size(), 2u);
    EXPECT_EQ(board[0][0].user, "ann");
    EXPECT_EQ(board[0][0].score, 900);
}

TEST_F(ScoreDbTest, TheLogIsCopiedIntoTheDatabaseFileInTheBackground) {
    // Commits only append to the write-ahead log; once it is long, the log is
    // copied into the database file without waiting for the server to stop.
    for (int i = 0; i < 600; ++i) {
        const auto one = request("p" + std::to_string(i), HashA, i + 1);
        const auto two = request("q" + std::to_string(i), HashB, i + 1);
        db.record({&one, &two}, i);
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

TEST_F(ScoreDbTest, TheLogStaysBoundedUnderASteadyStreamOfCommits) {
    // A checkpoint beside a writer that never pauses never catches up, so the log
    // would grow without end; it must start over once it is long.
    // Well over twice the frames at which the log must start over.
    for (int i = 0; i < 8000; ++i) {
        const auto one = request("p" + std::to_string(i), HashA, i + 1);
        const auto two = request("q" + std::to_string(i), HashB, i + 1);
        db.record({&one, &two}, i);
    }
    constexpr std::uintmax_t FrameBytes = 24 + 4096;
    EXPECT_LT(std::filesystem::file_size(dir.path() / "scores.db-wal"),
              (scores::Checkpointer::FramesPerRestart + 1000) * FrameBytes);
    EXPECT_EQ(query("SELECT COUNT(*) FROM submissions"), "16000");
}

} // namespace
