// SPDX-License-Identifier: GPL-3.0-or-later
#include "FixedPass.h"
#include "store/Codecs.h"
#include "store/ScoreFile.h"
#include "store/StoreConstants.h"
#include "support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using testing_support::ReadBytes;
using testing_support::TempDir;

using namespace store;
namespace fs = std::filesystem;

namespace {

// One running store_account_writer and the read end of its output.
class AccountWriter {
public:
    AccountWriter(const fs::path& file, const std::string& prefix, int count) {
        int fds[2];
        if (::pipe(fds) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            const std::string countText = std::to_string(count);
            ::execl(STORE_ACCOUNT_WRITER, STORE_ACCOUNT_WRITER, file.c_str(), prefix.c_str(),
                    countText.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        out_ = fds[0];
    }
    AccountWriter(const AccountWriter&) = delete;
    AccountWriter& operator=(const AccountWriter&) = delete;
    ~AccountWriter() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            ::close(out_);
    }

    void Kill() { ::kill(pid_, SIGKILL); }

    // Blocks until the writer has reported count accounts (or has ended).
    void WaitForAccounts(int count) {
        while (std::count(text_.begin(), text_.end(), '\n') < count && ReadSome()) {
        }
    }

    // Waits for the end and returns the user names it reported, with its exit status.
    std::vector<std::string> Finish(int& status) {
        while (ReadSome()) {
        }
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        std::vector<std::string> names;
        std::size_t start = 0;
        for (std::size_t end; (end = text_.find('\n', start)) != std::string::npos; start = end + 1)
            names.push_back(text_.substr(start, end - start));
        return names;
    }

private:
    bool ReadSome() {
        char buffer[4096];
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        text_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string text_;
};

// Whole CRLF lines only, each a section header or one of the three keys.
::testing::AssertionResult IsWholeScoreFile(const std::string& text) {
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string_view line(text.data() + start, end - start);
        const bool header = line.size() >= 2 && line.front() == '[' && line.back() == ']';
        const bool key =
            line.starts_with("Pass=") || line.starts_with("Score1=") || line.starts_with("Score2=");
        if (!header && !key)
            return ::testing::AssertionFailure() << "torn line: " << line;
    }
    if (start != text.size())
        return ::testing::AssertionFailure() << "torn end: " << text.substr(start);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult HoldsAccount(const ScoreFile& scores, const std::string& user) {
    const std::string pass = scores.ReadString(user, "Pass", "vacant");
    const std::string score1 = scores.ReadString(user, "Score1", "missing");
    const std::string score2 = scores.ReadString(user, "Score2", "missing");
    if (pass == FixedPass && score1 == SeedScore(user, Score1Seed) &&
        score2 == SeedScore(user, Score2Seed))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << user << ": Pass=" << pass << " Score1=" << score1 << " Score2=" << score2;
}

} // namespace

// A writer killed at any moment leaves a file of whole lines that holds every
// account whose three writes had returned; the next write sweeps its temp file.
TEST(CrashSafety, KilledWriterNeverTearsTheFileOrLosesAnAccount) {
    TempDir dir;
    const fs::path file = dir / "scores.ini";
    ScoreFile scores(file);
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    // Counted from a reported account, so that a slow start-up under load
    // does not use up the delay; the delay spans several writes.
    std::uniform_int_distribution<int> accountsFirst(0, 2);
    std::uniform_int_distribution<int> delayUs(0, 20000);
    std::vector<std::string> reported;

    for (int round = 0; round < 30; ++round) {
        AccountWriter writer(file, "r" + std::to_string(round) + "u", 0);
        writer.WaitForAccounts(accountsFirst(random));
        const int delay = delayUs(random);
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        writer.Kill();
        int status = 0;
        const std::vector<std::string> names = writer.Finish(status);
        ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended on its own: " << status;
        ASSERT_TRUE(IsWholeScoreFile(ReadBytes(file)))
            << "after a kill " << delay << " us on, seed " << seed;
        for (const std::string& user : names)
            ASSERT_TRUE(HoldsAccount(scores, user))
                << "after a kill " << delay << " us on, seed " << seed;
        reported.insert(reported.end(), names.begin(), names.end());
    }
    ASSERT_FALSE(reported.empty()) << "no writer got an account written before its kill";
    for (const std::string& user : reported)
        EXPECT_TRUE(HoldsAccount(scores, user));

    scores.WriteString("Last", "Pass", FixedPass);
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        entries.push_back(entry.path().filename().string());
    EXPECT_EQ(entries, std::vector<std::string>{"scores.ini"});
}

// Two programs writing different accounts at once lose none of each other's
// writes, and a reader between their writes always sees a whole file.
TEST(CrashSafety, TwoWritersAtOnceLoseNoWrite) {
    constexpr int PerWriter = 40;
    TempDir dir;
    const fs::path file = dir / "scores.ini";
    ScoreFile scores(file);
    AccountWriter first(file, "first", PerWriter);
    AccountWriter second(file, "second", PerWriter);

    // Both are running until their output closes; read along meanwhile.
    int reads = 0;
    for (; reads < 200; ++reads) {
        const std::string text = ReadBytes(file);
        ASSERT_TRUE(IsWholeScoreFile(text));
        if (text.find("[second" + std::to_string(PerWriter - 1) + "]") != std::string::npos &&
            text.find("[first" + std::to_string(PerWriter - 1) + "]") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    int status1 = 0;
    int status2 = 0;
    const std::vector<std::string> names1 = first.Finish(status1);
    const std::vector<std::string> names2 = second.Finish(status2);
    ASSERT_TRUE(WIFEXITED(status1) && WEXITSTATUS(status1) == 0) << status1;
    ASSERT_TRUE(WIFEXITED(status2) && WEXITSTATUS(status2) == 0) << status2;
    ASSERT_EQ(names1.size(), static_cast<std::size_t>(PerWriter));
    ASSERT_EQ(names2.size(), static_cast<std::size_t>(PerWriter));
    for (const auto* names : {&names1, &names2}) {
        for (const std::string& user : *names)
            EXPECT_TRUE(HoldsAccount(scores, user));
    }
    EXPECT_TRUE(IsWholeScoreFile(ReadBytes(file)));
}
