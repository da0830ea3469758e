// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ReplayShelf.h"

#include "store/ScoreFile.h"
#include "support/TempDir.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

using store::ReplayShelf;
using store::ScoreFile;
using store::WriteError;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes RunA = {'S', 'K', 'R', 'P', 1, 0, 0xFF, '\r', '\n'};
const Bytes RunB = {'S', 'K', 'R', 'P', 2};

std::string Text(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(0, ::stat(path.c_str(), &st)) << path;
    return st.st_mode & 07777;
}

struct NameCase {
    int game;
    ReplayShelf::Kind kind;
    std::string user;
    std::string file;
};

} // namespace

// A file's name carries the game, best or last, and the user name as
// scores.ini matches its section, every byte outside [a-z0-9_-] as %XX.
TEST(ReplayShelf, NamesFoldAsSectionsMatchAndEscapeEveryOtherByte) {
    using K = ReplayShelf::Kind;
    const std::vector<NameCase> cases = {
        {1, K::Best, "Pilot", "game1-best-pilot.skreplay"},
        {1, K::Best, "PILOT", "game1-best-pilot.skreplay"},
        {2, K::Last, "pIlOt", "game2-last-pilot.skreplay"},
        {1, K::Last, "Ann_B-07", "game1-last-ann_b-07.skreplay"},
        {2, K::Best, "a b", "game2-best-a%20b.skreplay"},
        {1, K::Best, ".", "game1-best-%2E.skreplay"},
        {1, K::Best, "..", "game1-best-%2E%2E.skreplay"},
        {1, K::Best, "../../etc/passwd", "game1-best-%2E%2E%2F%2E%2E%2Fetc%2Fpasswd.skreplay"},
        {1, K::Best, "a/b", "game1-best-a%2Fb.skreplay"},
        {1, K::Last, "", "game1-last-.skreplay"},
        // Latin-1 capitals fold as in scores.ini: \xC9 and \xE9 share a file.
        {1, K::Best, "\xC9lan", "game1-best-%E9lan.skreplay"},
        {1, K::Best, "\xE9lan", "game1-best-%E9lan.skreplay"},
        {1, K::Best, "\xD7\xDF\xFF", "game1-best-%D7%DF%FF.skreplay"},
        // What scores.ini escapes in a section name is escaped once more:
        // "[x]" is the section "%5Bx%5D", a leading blank "%20".
        {2, K::Best, "[x]", "game2-best-%255bx%255d.skreplay"},
        {2, K::Best, " x ", "game2-best-%2520x%2520.skreplay"},
        {2, K::Best, "a%41", "game2-best-a%252541.skreplay"},
        {2, K::Last, "\x01\x7F", "game2-last-%2501%257f.skreplay"},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(c.file, ReplayShelf::FileName(c.game, c.kind, c.user)) << c.user;
}

// A name too long for a file name keeps its start and a hash of the whole,
// so that two long names stay apart and the name stays within 255 bytes.
TEST(ReplayShelf, ANameTooLongForAFileNameIsCutAndHashed) {
    const std::string long1(300, '\x01');
    const std::string long2 = long1 + "x";
    const std::string a = ReplayShelf::FileName(2, ReplayShelf::Kind::Best, long1);
    const std::string b = ReplayShelf::FileName(2, ReplayShelf::Kind::Best, long2);
    EXPECT_LE(a.size(), 255u);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.starts_with("game2-best-%2501%2501")) << a;
    EXPECT_TRUE(a.ends_with(".skreplay")) << a;
    // No %XX is cut in two, and nothing but the hash follows the cut.
    const std::string user = a.substr(11, a.size() - 11 - 9);
    const auto tilde = user.find('~');
    ASSERT_NE(std::string::npos, tilde);
    EXPECT_EQ(16u, user.size() - tilde - 1);
    EXPECT_EQ(0u, tilde % 5);
    // Case still folds before the cut.
    EXPECT_EQ(ReplayShelf::FileName(1, ReplayShelf::Kind::Last, std::string(250, 'A')),
              ReplayShelf::FileName(1, ReplayShelf::Kind::Last, std::string(250, 'a')));
}

// The folder is made beside scores.ini on the first write, the player's
// alone, and so is each file; a later run replaces the file, and names that
// share a section share it.
TEST(ReplayShelf, TheLastRunIsKeptPrivateInReplaysBesideScoresIni) {
    TempDir dir;
    ScoreFile scores(dir / "data" / "scores.ini");
    ReplayShelf shelf(scores);
    EXPECT_EQ(fs::absolute(dir / "data" / "replays"), ReplayShelf::FolderFor(scores.FileName()));
    shelf.KeepLast(1, "Pilot", RunA);
    const fs::path kept = dir / "data" / "replays" / "game1-last-pilot.skreplay";
    EXPECT_EQ(Text(RunA), ReadBytes(kept));
    EXPECT_EQ(0700u, ModeOf(dir / "data" / "replays"));
    EXPECT_EQ(0600u, ModeOf(kept));
    EXPECT_EQ(kept, fs::weakly_canonical(shelf.PathOf(1, ReplayShelf::Kind::Last, "PILOT")));

    shelf.KeepLast(1, "PILOT", RunB);
    EXPECT_EQ(Text(RunB), ReadBytes(kept));
    EXPECT_EQ(0600u, ModeOf(kept));
    // Only the one file, no temporary left behind; scores.ini untouched.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir / "data" / "replays"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(std::vector<std::string>{"game1-last-pilot.skreplay"}, names);
    EXPECT_FALSE(fs::exists(dir / "data" / "scores.ini"));
}

// A name made of dots and slashes stays a file inside the folder.
TEST(ReplayShelf, ANameCannotReachOutsideTheFolder) {
    TempDir dir;
    ScoreFile scores(dir / "scores.ini");
    ReplayShelf shelf(scores);
    for (const char* user : {"..", ".", "../scores.ini", "/tmp/x", ""})
        shelf.KeepLast(2, user, RunA);
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir / "replays")) {
        EXPECT_TRUE(entry.is_regular_file()) << entry.path();
        ++files;
    }
    EXPECT_EQ(5u, files);
    EXPECT_FALSE(fs::exists(dir / "scores.ini"));
    EXPECT_FALSE(fs::exists("/tmp/x.skreplay"));
}

// The best's key goes into scores.ini first, then its run; a best without a
// run (clamped) takes the older best run away, which no longer shows it.
TEST(ReplayShelf, ABestWritesItsKeyThenItsRunAndABestWithoutARunRemovesTheOld) {
    TempDir dir;
    ScoreFile scores(dir / "scores.ini");
    ReplayShelf shelf(scores);
    shelf.KeepBest(2, "Pilot", "Score2", "sealed-1", RunA);
    EXPECT_EQ("sealed-1", scores.ReadString("PILOT", "Score2", ""));
    const fs::path best = dir / "replays" / "game2-best-pilot.skreplay";
    EXPECT_EQ(Text(RunA), ReadBytes(best));
    EXPECT_EQ(0600u, ModeOf(best));

    shelf.KeepBest(2, "PILOT", "Score2", "sealed-2", std::nullopt);
    EXPECT_EQ("sealed-2", scores.ReadString("Pilot", "Score2", ""));
    EXPECT_FALSE(fs::exists(best));
    // With no folder yet, a best without a run makes none.
    shelf.KeepBest(1, "Ann", "Score1", "s", std::nullopt);
    EXPECT_EQ("s", scores.ReadString("Ann", "Score1", ""));
    EXPECT_FALSE(fs::exists(dir / "replays" / "game1-best-ann.skreplay"));
}

// Replays are written under scores.ini's own lock: while another writer
// holds it, a replay waits.
TEST(ReplayShelf, AReplayWaitsForTheLockOfScoresIni) {
    TempDir dir;
    ScoreFile scores(dir / "scores.ini");
    std::optional<ScoreFile::Lock> held(scores.lock());
    auto write = std::async(std::launch::async, [&] {
        ScoreFile other(dir / "scores.ini");
        ReplayShelf(other).KeepLast(1, "Pilot", RunA);
    });
    EXPECT_EQ(std::future_status::timeout, write.wait_for(std::chrono::milliseconds(300)));
    EXPECT_FALSE(fs::exists(dir / "replays" / "game1-last-pilot.skreplay"));
    held.reset();
    write.get();
    EXPECT_EQ(Text(RunA), ReadBytes(dir / "replays" / "game1-last-pilot.skreplay"));
}

// A folder that cannot be written fails with the replay's full path; the
// best's key is written all the same, and a failed scores.ini writes no run.
TEST(ReplayShelf, AFailedWriteNamesTheFileThatFailedAndKeepsTheRest) {
    TempDir dir;
    ScoreFile scores(dir / "scores.ini");
    ReplayShelf shelf(scores);
    WriteBytes(dir / "replays", "a file where the folder goes");
    const fs::path last = fs::absolute(dir / "replays" / "game1-last-pilot.skreplay");
    try {
        shelf.KeepLast(1, "Pilot", RunA);
        ADD_FAILURE() << "no WriteError";
    } catch (const WriteError& e) {
        EXPECT_EQ("Unable to write to " + last.string(), std::string(e.what()));
        EXPECT_EQ(last, e.file());
    }
    try {
        shelf.KeepBest(1, "Pilot", "Score1", "v", RunA);
        ADD_FAILURE() << "no WriteError";
    } catch (const WriteError& e) {
        EXPECT_EQ(fs::absolute(dir / "replays" / "game1-best-pilot.skreplay"), e.file());
    }
    EXPECT_EQ("v", scores.ReadString("Pilot", "Score1", ""));

    TempDir other;
    fs::create_directory(other / "scores.ini"); // not a file: unreadable as one
    ScoreFile broken(other / "scores.ini");
    try {
        ReplayShelf(broken).KeepBest(1, "Pilot", "Score1", "v", RunA);
        ADD_FAILURE() << "no WriteError";
    } catch (const WriteError& e) {
        EXPECT_EQ(broken.FileName(), e.file());
    }
    EXPECT_FALSE(fs::exists(other / "replays"));
}
