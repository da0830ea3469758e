// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ScoreFile.h"

#include "store/IniText.h"
#include "support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <grp.h>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

using namespace store;
namespace fs = std::filesystem;

namespace {

struct Step {
    enum class Op { Read, Write } op;
    std::string section;
    std::string key;
    std::string value;    // the default of a read, or the value written
    std::string expected; // what a read gives
};

Step Read(std::string section, std::string key, std::string def, std::string expected) {
    return {Step::Op::Read, std::move(section), std::move(key), std::move(def),
            std::move(expected)};
}

Step Write(std::string section, std::string key, std::string value) {
    return {Step::Op::Write, std::move(section), std::move(key), std::move(value), {}};
}

struct IniCase {
    const char* name;
    std::optional<std::string> before; // nullopt: no file
    std::vector<Step> steps;
    std::optional<std::string> after; // nullopt: not checked
};

void PrintTo(const IniCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string Profile1 =
    "[section1]\r\nname1=val1\r\nname2=\"val2\"\r\nname3\r\nname4=a\r\n[section2]\r\n";

std::string WithLineEnds(std::string text, const std::string& end) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\r\n") == 0) {
            out += end;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

class IniBehaviourTest : public ::testing::TestWithParam<IniCase> {};

// Each row: the file's bytes before, reads and writes through ScoreFile, the
// bytes after; the rules are those of the Windows profile-string functions.
TEST_P(IniBehaviourTest, ActsAsTheProfileFunctions) {
    const IniCase& c = GetParam();
    TempDir dir;
    const fs::path file = dir / "scores.ini";
    if (c.before)
        WriteBytes(file, *c.before);
    ScoreFile scores(file);
    for (const Step& step : c.steps) {
        if (step.op == Step::Op::Read) {
            EXPECT_EQ(scores.ReadString(step.section, step.key, step.value), step.expected)
                << "[" << step.section << "] " << step.key;
        } else {
            scores.WriteString(step.section, step.key, step.value);
        }
    }
    if (c.after) {
        EXPECT_EQ(ReadBytes(file), *c.after);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, IniBehaviourTest,
    ::testing::Values(
        IniCase{"KeysAndQuotes",
                Profile1,
                {Read("section1", "NaMe1", "D", "val1"), Read("section1", "name2", "D", "val2"),
                 Read("section1", "name4", "D", "a"), Read("section1", "name3", "D", "D"),
                 Read("SECTION2", "name1", "D", "D")},
                Profile1},
        IniCase{"CarriageReturnLineEnds",
                WithLineEnds(Profile1, "\r"),
                {Read("section1", "NaMe1", "D", "val1"), Read("section1", "name2", "D", "val2"),
                 Read("section1", "name4", "D", "a")},
                std::nullopt},
        IniCase{"LineFeedLineEnds",
                WithLineEnds(Profile1, "\n"),
                {Read("section1", "NaMe1", "D", "val1"), Read("section1", "name4", "D", "a")},
                std::nullopt},
        IniCase{"EmptyValueIsNotTheDefault",
                "[S]\r\nk=\r\n",
                {Read("S", "k", "D", ""), Read("S", "x", "D", "D"), Read("T", "k", "D", "D")},
                std::nullopt},
        IniCase{"NoFileGivesTheDefault", std::nullopt, {Read("S", "k", "D", "D")}, std::nullopt},
        IniCase{"OnePairOfQuotesGoesAfterTrimming",
                "[S]\r\nk=  '  v  '  \r\nq=\"\"x\"\"\r\nm='v\"\r\nc=\"\r\n",
                {Read("S", "k", "D", "  v  "), Read("S", "q", "D", "\"x\""),
                 Read("S", "m", "D", "'v\""), Read("S", "c", "D", "\"")},
                std::nullopt},
        IniCase{"OnlyTheFirstSectionOfANameCounts",
                "[S]\r\n[S]\r\nk=v",
                {Read("S", "k", "D", "D"), Write("S", "k", "X")},
                "[S]\r\nk=X\r\n[S]\r\nk=v"},
        IniCase{"FirstKeyIsReadAndWritten",
                "[S]\r\nk=1\r\nk=2\r\n",
                {Read("S", "k", "D", "1"), Write("S", "k", "3")},
                "[S]\r\nk=3\r\nk=2\r\n"},
        IniCase{"SemicolonCommentsButNotHash",
                "k=v\r\n[S]\r\n;k=v\r\n#h=w\r\n  ;j=u\r\n",
                {Read("S", "k", "D", "D"), Read("S", "#h", "D", "w"), Read("S", "j", "D", "D")},
                std::nullopt},
        IniCase{"BlanksAroundNamesAndValues",
                "  [ S ]  \r\n  k  =  v  \r\nt=\tw\t\r\ne=a=b\r\n",
                {Read("S", "k", "D", "v"), Read("S", "  k  ", "D", "v"), Read("S", "t", "D", "w"),
                 Read("S", "e", "D", "a=b")},
                std::nullopt},
        IniCase{"HeaderWithoutBracketRunsToTheLineEnd",
                "[Open \r\nk=v\r\n",
                {Read("Open", "k", "D", "v")},
                std::nullopt},
        IniCase{"Latin1LettersMatchWithoutCase",
                "[\xC9T\xC9]\r\nK\xC9=v\r\n[\xD7]\r\nk=w\r\n",
                {Read("\xE9t\xE9", "k\xE9", "D", "v"), Read("\xF7", "k", "D", "D"),
                 Read("\xD7", "K", "D", "w")},
                std::nullopt},
        IniCase{"NewFileSectionsAndKeysInOrder",
                std::nullopt,
                {Write("App1", "key1", "v1"), Write("App1", "key2", "v2"),
                 Write("App1", "key3", "v3"), Write("App2", "key4", "v4")},
                "[App1]\r\nkey1=v1\r\nkey2=v2\r\nkey3=v3\r\n[App2]\r\nkey4=v4\r\n"},
        IniCase{"EmptyFileGetsTheSection", "", {Write("S", "k", "v")}, "[S]\r\nk=v\r\n"},
        IniCase{"ExistingKeyKeepsItsSpellingAndGetsCRLF",
                "[SectionName]\r\nTestKey=TestValue",
                {Write("SECTIONNAME", "TESTKEY", "X")},
                "[SectionName]\r\nTestKey=X\r\n"},
        IniCase{"CommentsStayByteForByte",
                ";c0\r\n[S]\r\n;c1\r\nb=1\r\n",
                {Write("S", "b", "2")},
                ";c0\r\n[S]\r\n;c1\r\nb=2\r\n"},
        IniCase{"OnlyTheChangedLineIsRewritten",
                "junk\n[s]\nKEY = old\nz=1\n",
                {Write("S", "  key  ", "new")},
                "junk\n[s]\nKEY=new\r\nz=1\n"},
        IniCase{"CarriageReturnFileKeepsItsOtherLines",
                "[S]\rk=1\rz=2",
                {Write("S", "k", "3")},
                "[S]\rk=3\r\nz=2"},
        IniCase{"NewKeyFollowsTheLastEntry",
                "[A]\r\na=1\r\n\r\n;about B\r\n[B]\r\nb=2\r\n",
                {Write("a", "n", "3")},
                "[A]\r\na=1\r\nn=3\r\n\r\n;about B\r\n[B]\r\nb=2\r\n"},
        IniCase{"NewKeyInASectionWithoutEntries",
                "[A]\r\n\r\n[B]\r\n",
                {Write("A", "k", "v")},
                "[A]\r\nk=v\r\n\r\n[B]\r\n"},
        IniCase{"NewKeyAfterAnUnterminatedLastLine",
                "[A]\r\na=1",
                {Write("A", "k", "v")},
                "[A]\r\na=1\r\nk=v\r\n"},
        IniCase{"NewKeyAfterAnUnterminatedHeader", "[A]", {Write("A", "k", "v")}, "[A]\r\nk=v\r\n"},
        IniCase{"NewSectionAfterAnUnterminatedLastLine",
                "[A]\r\na=1",
                {Write("B", "b", "2")},
                "[A]\r\na=1\r\n[B]\r\nb=2\r\n"},
        IniCase{"NewSectionWithoutABlankLineBeforeIt",
                "[A]\r\na=1\r\n",
                {Write("B", "b", "2"), Read("A", "a", "D", "1"), Read("B", "b", "D", "2")},
                "[A]\r\na=1\r\n[B]\r\nb=2\r\n"},
        IniCase{"ValueIsWrittenAsGiven",
                std::nullopt,
                {Write("S", "k", "  spaced  "), Read("S", "k", "D", "spaced")},
                "[S]\r\nk=  spaced  \r\n"}));

// ------------------------------------------------------------ Section escaping

// Names with bytes INI cannot carry are written once and found again, each in
// its own section; every line of the file stays a header or a key.
TEST(ScoreFile, NamesINICannotCarryAreWrittenAndFoundAgain) {
    const std::vector<std::string> names = {"]",
                                            "[x]",
                                            "a%b",
                                            " lead",
                                            "trail ",
                                            ";x",
                                            "#x",
                                            "a\r\nb",
                                            "\t",
                                            "x\x01y",
                                            "\x7F",
                                            "\xE9",
                                            "%41",
                                            "A",
                                            "%5D",
                                            "  ",
                                            "a=b",
                                            "]Pilot",
                                            std::string("n\0l", 3)};
    TempDir dir;
    ScoreFile scores(dir / "scores.ini");
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < names.size(); ++i)
            scores.WriteString(names[i], "Pass", std::to_string(round * 100 + i));
    }
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(scores.ReadString(names[i], "Pass", "vacant"), std::to_string(100 + i))
            << names[i];

    const std::string text = ReadBytes(dir / "scores.ini");
    std::size_t headers = 0;
    std::size_t lineStart = 0;
    for (std::size_t end; (end = text.find("\r\n", lineStart)) != std::string::npos;
         lineStart = end + 2) {
        const std::string line = text.substr(lineStart, end - lineStart);
        ASSERT_TRUE(line.starts_with("[") || line.starts_with("Pass=")) << line;
        ASSERT_EQ(line.find_first_of("\r\n"), std::string::npos);
        headers += line.starts_with("[");
    }
    EXPECT_EQ(lineStart, text.size());
    EXPECT_EQ(headers, names.size());
}

// A name in other letter case reaches the same section, which keeps the
// spelling it was first written with; escaped bytes fold as well.
TEST(ScoreFile, EscapedNamesMatchWithoutRegardToCase) {
    TempDir dir;
    ScoreFile scores(dir / "scores.ini");
    scores.WriteString("\xE9[Ace]", "Pass", "1");
    scores.WriteString("\xC9[ACE]", "Score1", "2");
    EXPECT_EQ(scores.ReadString("\xC9[aCe]", "Pass", "vacant"), "1");
    EXPECT_EQ(ReadBytes(dir / "scores.ini"), "[\xE9%5BAce%5D]\r\nPass=1\r\nScore1=2\r\n");
}

// ---------------------------------------------------------------- Bad files

namespace {

const std::string AccountSuffix = "[Newbie]\r\nPass=p\r\nScore1=1\r\nScore2=2\r\n";

void CreateAccount(ScoreFile& scores) {
    scores.WriteString("Newbie", "Pass", "p");
    scores.WriteString("Newbie", "Score1", "1");
    scores.WriteString("Newbie", "Score2", "2");
}

} // namespace

// Random bytes (NULs, stray brackets and line ends) read as defaults, and an
// account written after them leaves every one of those bytes in place.
TEST(ScoreFile, BinaryFileKeepsEveryByte) {
    std::mt19937 random(20240611);
    std::string junk(64 * 1024, '\0');
    for (char& c : junk)
        c = static_cast<char>(random() & 0xFF);
    junk += "x"; // no final line break
    TempDir dir;
    WriteBytes(dir / "scores.ini", junk);
    ScoreFile scores(dir / "scores.ini");
    EXPECT_EQ(scores.ReadString("Newbie", "Pass", "vacant"), "vacant");
    CreateAccount(scores);
    EXPECT_EQ(ReadBytes(dir / "scores.ini"), junk + "\r\n" + AccountSuffix);
    EXPECT_EQ(scores.ReadString("Newbie", "Score2", "0"), "2");
}

// A file cut off inside a line gives the values that are whole and takes new
// keys after the torn line, which stays as it was.
TEST(ScoreFile, TruncatedFileGivesTheValuesPresent) {
    const std::string cut = "[Ace]\r\nPass=x\r\nScore1=12345\r\n[Pilot]\r\nPass=40592629663\r\nSco";
    TempDir dir;
    WriteBytes(dir / "scores.ini", cut);
    ScoreFile scores(dir / "scores.ini");
    EXPECT_EQ(scores.ReadString("Ace", "Score1", "0"), "12345");
    EXPECT_EQ(scores.ReadString("Pilot", "Pass", "vacant"), "40592629663");
    EXPECT_EQ(scores.ReadString("Pilot", "Score1", "0"), "0");
    scores.WriteString("Pilot", "Score1", "77");
    EXPECT_EQ(ReadBytes(dir / "scores.ini"), cut + "\r\nScore1=77\r\n");
}

// A 50 MB file is read and written whole: values at both ends are found and
// a new section keeps all 50 MB in front of it.
TEST(ScoreFile, HugeFileIsReadAndKeptWhole) {
    std::string text = "[First]\r\nPass=1\r\n[Filler]\r\n";
    const std::string filler = ";" + std::string(97, 'f') + "\r\n";
    text.reserve(50 * 1024 * 1024 + 256);
    while (text.size() < 50u * 1024 * 1024)
        text += filler;
    text += "[Last]\r\nPass=2\r\n";
    TempDir dir;
    WriteBytes(dir / "scores.ini", text);
    ScoreFile scores(dir / "scores.ini");
    EXPECT_EQ(scores.ReadString("First", "Pass", "vacant"), "1");
    EXPECT_EQ(scores.ReadString("Last", "Pass", "vacant"), "2");
    scores.WriteString("Newbie", "Pass", "p");
    const std::string added = "[Newbie]\r\nPass=p\r\n";
    const std::string after = ReadBytes(dir / "scores.ini");
    ASSERT_EQ(after.size(), text.size() + added.size());
    EXPECT_TRUE(after.compare(0, text.size(), text) == 0);
    EXPECT_EQ(after.substr(text.size()), added);
}

// Something other than a regular file in scores.ini's place (a FIFO, a
// directory) reads as defaults at once and is never replaced.
TEST(ScoreFile, NonRegularFileReadsAsDefaultsAndIsNotReplaced) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0644), 0);
    fs::create_directory(dir / "dir.ini");
    for (const char* name : {"fifo.ini", "dir.ini"}) {
        ScoreFile scores(dir / name);
        EXPECT_EQ(scores.ReadString("S", "k", "D"), "D") << name;
        EXPECT_THROW(scores.WriteString("S", "k", "v"), WriteError) << name;
    }
    EXPECT_TRUE(fs::is_fifo(dir / "fifo.ini"));
    EXPECT_TRUE(fs::is_directory(dir / "dir.ini"));
}

// ------------------------------------------------------------ Failed writes

namespace {

// Runs body in a child process without root's power to ignore permissions and
// returns what it printed; nullopt when privileges cannot be dropped here.
std::optional<std::string> RunUnprivileged(const std::function<std::string()>& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::string out = "\x01"; // marks "could not drop privileges"
        if (::geteuid() != 0 ||
            (::setgroups(0, nullptr) == 0 && ::setresgid(65534, 65534, 65534) == 0 &&
             ::setresuid(65534, 65534, 65534) == 0)) {
            try {
                out = body();
            } catch (const std::exception& e) {
                out = std::string("unexpected: ") + e.what();
            }
        }
        [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (out == "\x01")
        return std::nullopt;
    return out;
}

std::vector<std::string> DirectoryEntries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    return names;
}

std::string WriteErrorText(ScoreFile& scores) {
    try {
        scores.WriteString("Newbie", "Pass", "p");
    } catch (const WriteError& e) {
        return std::string(e.what()) + "|" + scores.ReadString("Old", "Pass", "vacant");
    }
    return "no error";
}

} // namespace

// In a read-only directory the write raises "Unable to write to <full path>"
// and leaves the file and the directory as they were; reads still work.
TEST(ScoreFile, ReadOnlyDirectoryFailsWithTheFullPathAndWritesNothing) {
    TempDir dir;
    const fs::path file = dir / "scores.ini";
    const std::string before = "[Old]\r\nPass=1\r\n";
    WriteBytes(file, before);
    fs::permissions(dir.path(), fs::perms(0755));
    fs::permissions(file, fs::perms(0666)); // only the directory stands in the way
    fs::permissions(dir.path(), fs::perms(0555));

    const auto seen = RunUnprivileged([&] {
        ScoreFile scores(file);
        return WriteErrorText(scores);
    });
    if (!seen)
        GTEST_SKIP() << "cannot drop root privileges here";
    EXPECT_EQ(*seen, "Unable to write to " + file.string() + "|1");
    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{"scores.ini"});
}

// A read-only or unreadable scores.ini is not replaced behind its owner's back.
TEST(ScoreFile, ReadOnlyOrUnreadableFileIsNotReplaced) {
    for (const auto mode : {fs::perms(0444), fs::perms(0)}) {
        TempDir dir;
        const fs::path file = dir / "scores.ini";
        const std::string before = "[Old]\r\nPass=1\r\n";
        WriteBytes(file, before);
        fs::permissions(dir.path(), fs::perms(0777));
        fs::permissions(file, mode);

        const auto seen = RunUnprivileged([&] {
            ScoreFile scores(file);
            return WriteErrorText(scores);
        });
        if (!seen)
            GTEST_SKIP() << "cannot drop root privileges here";
        const std::string expectedRead = mode == fs::perms(0) ? "vacant" : "1";
        EXPECT_EQ(*seen, "Unable to write to " + file.string() + "|" + expectedRead);
        EXPECT_EQ(ReadBytes(file), before);
        EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{"scores.ini"});
    }
}

// Missing directories on the way to scores.ini are created private to the
// player (0700) and a new file is the player's alone (0600), whatever the
// umask; directories that were there keep their modes.
TEST(ScoreFile, MissingDirectoriesAndANewFileAreCreatedPrivate) {
    TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755));
    const fs::path file = dir / "share" / "skarrow" / "scores.ini";
    const mode_t umaskBefore = ::umask(0);
    ScoreFile scores(file);
    scores.WriteString("Newbie", "Pass", "p");
    ::umask(umaskBefore);

    EXPECT_EQ(ReadBytes(file), "[Newbie]\r\nPass=p\r\n");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0600));
    EXPECT_EQ(fs::status(dir / "share").permissions() & fs::perms::all, fs::perms(0700));
    EXPECT_EQ(fs::status(dir / "share" / "skarrow").permissions() & fs::perms::all,
              fs::perms(0700));
    EXPECT_EQ(fs::status(dir.path()).permissions() & fs::perms::all, fs::perms(0755));
}

// A directory that cannot be made (a file in its place) fails the write with
// the full path; the path in the message is absolute even when the file was
// named relative to the working directory.
TEST(ScoreFile, UncreatableDirectoryFailsWithTheFullPath) {
    TempDir dir;
    WriteBytes(dir / "gone", "a file, not a directory");
    const fs::path file = dir / "gone" / "sub" / "scores.ini";
    ScoreFile scores(file);
    EXPECT_EQ(WriteErrorText(scores), "Unable to write to " + file.string() + "|vacant");
    EXPECT_EQ(ReadBytes(dir / "gone"), "a file, not a directory");

    ScoreFile relative("scores-relative.ini");
    EXPECT_TRUE(relative.FileName().is_absolute());
    EXPECT_EQ(relative.FileName(), fs::current_path() / "scores-relative.ini");
}

namespace {

struct LinkCase {
    const char* name;
    // Made in the test's directory: scores.ini is a link to `link`, which is
    // relative to it unless absolute is set; `chain` puts a second link between.
    std::string link;
    bool absolute;
    bool chain;
    bool targetExists;
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

class ScoreFileLink : public ::testing::TestWithParam<LinkCase> {};

} // namespace

// A scores.ini that is a symbolic link stays one: the write replaces the file
// it names, atomically beside it, with that file's mode, and leaves no temp
// file in either directory.
TEST_P(ScoreFileLink, WritesThroughTheLinkAndKeepsIt) {
    const LinkCase& c = GetParam();
    TempDir dir;
    fs::create_directory(dir / "data");
    const fs::path target = dir / c.link;
    if (c.targetExists) {
        fs::create_directories(target.parent_path());
        WriteBytes(target, "[Old]\r\nPass=1\r\n");
        fs::permissions(target, fs::perms(0640));
    }
    const fs::path link = dir / "data" / "scores.ini";
    const fs::path named = c.absolute ? target : fs::path("..") / c.link;
    if (c.chain) {
        fs::create_symlink(named, dir / "data" / "middle.ini");
        fs::create_symlink("middle.ini", link);
    } else {
        fs::create_symlink(named, link);
    }

    ScoreFile scores(link);
    scores.WriteString("Old", "Score1", "5");

    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), c.chain ? fs::path("middle.ini") : named);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    EXPECT_EQ(ReadBytes(target),
              c.targetExists ? "[Old]\r\nPass=1\r\nScore1=5\r\n" : "[Old]\r\nScore1=5\r\n");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              c.targetExists ? fs::perms(0640) : fs::perms(0600));
    EXPECT_EQ(scores.ReadString("Old", "Score1", "none"), "5");
    std::vector<std::string> expected{"scores.ini"};
    if (c.chain)
        expected.push_back("middle.ini");
    if (target.parent_path() == dir / "data")
        expected.push_back(target.filename().string());
    else
        EXPECT_EQ(DirectoryEntries(target.parent_path()),
                  std::vector<std::string>{target.filename().string()});
    auto entries = DirectoryEntries(dir / "data");
    std::sort(entries.begin(), entries.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Links, ScoreFileLink,
    ::testing::Values(
        LinkCase{"RelativeIntoAnotherDirectory", "synced/scores.ini", false, false, true},
        LinkCase{"AbsoluteIntoAnotherDirectory", "synced/scores.ini", true, false, true},
        LinkCase{"BesideTheLink", "data/real.ini", false, false, true},
        LinkCase{"ThroughASecondLink", "synced/scores.ini", false, true, true}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

// A link to a file that is not there fails the write, and neither the file
// nor its directories are made: they may lie anywhere.
TEST(ScoreFile, ADanglingLinkFailsTheWriteAndMakesNothing) {
    TempDir dir;
    fs::create_directory(dir / "data");
    fs::create_directory(dir / "synced");
    for (const fs::path& named : {fs::path("../synced/scores.ini"), dir / "gone" / "x" / "s.ini"}) {
        fs::remove(dir / "data" / "scores.ini");
        fs::create_symlink(named, dir / "data" / "scores.ini");
        ScoreFile scores(dir / "data" / "scores.ini");
        EXPECT_EQ(WriteErrorText(scores),
                  "Unable to write to " + (dir / "data" / "scores.ini").string() + "|vacant");
        EXPECT_TRUE(DirectoryEntries(dir / "synced").empty());
        EXPECT_FALSE(fs::exists(dir / "gone"));
        EXPECT_EQ(fs::read_symlink(dir / "data" / "scores.ini"), named);
    }
}

// Links that name each other lead to no file: the write fails and the links stay.
TEST(ScoreFile, ALoopOfLinksFailsTheWrite) {
    TempDir dir;
    fs::create_symlink("b.ini", dir / "scores.ini");
    fs::create_symlink("scores.ini", dir / "b.ini");
    ScoreFile scores(dir / "scores.ini");
    EXPECT_EQ(WriteErrorText(scores),
              "Unable to write to " + (dir / "scores.ini").string() + "|vacant");
    EXPECT_EQ(fs::read_symlink(dir / "scores.ini"), "b.ini");
}

namespace {

// Holds the exclusive lock of dir, as another copy of the game (or another
// user who can read the directory) would, from its own open file.
class LockHolder {
public:
    explicit LockHolder(const fs::path& dir) : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY)) {
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
    }
    ~LockHolder() { release(); }
    void release() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

} // namespace

// A lock that is never released fails the write after a bounded wait with the
// usual message, and the file stays as it was.
TEST(ScoreFile, ALockHeldForEverFailsTheWriteAfterABoundedWait) {
    TempDir dir;
    const fs::path file = dir / "scores.ini";
    WriteBytes(file, "[Old]\r\nPass=1\r\n");
    std::future<std::string> outcome;
    // Released before the future waits for a write that is still blocked.
    LockHolder holder(dir.path());
    outcome = std::async(std::launch::async, [&] {
        ScoreFile scores(file);
        return WriteErrorText(scores);
    });
    ASSERT_EQ(outcome.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the write still waits for the lock";
    EXPECT_EQ(outcome.get(), "Unable to write to " + file.string() + "|1");
    EXPECT_EQ(ReadBytes(file), "[Old]\r\nPass=1\r\n");
}

// A lock released within the wait lets the write go through.
TEST(ScoreFile, ALockReleasedSoonLetsTheWriteThrough) {
    TempDir dir;
    const fs::path file = dir / "scores.ini";
    WriteBytes(file, "[Old]\r\nPass=1\r\n");
    LockHolder holder(dir.path());
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        holder.release();
    });
    ScoreFile scores(file);
    EXPECT_NO_THROW(scores.WriteString("Old", "Score1", "5"));
    release.join();
    EXPECT_EQ(ReadBytes(file), "[Old]\r\nPass=1\r\nScore1=5\r\n");
}

// The replacement keeps the file's permission bits, and a temp file left by a
// writer that died is swept away by the next write.
TEST(ScoreFile, ReplacementKeepsModeAndSweepsDeadTempFiles) {
    TempDir dir;
    const fs::path file = dir / "scores.ini";
    WriteBytes(file, "[Old]\r\nPass=1\r\n");
    fs::permissions(file, fs::perms(0640));
    WriteBytes(dir / ".scores.ini.tmp-4242-1", "half a fi");
    WriteBytes(dir / "other.txt", "not ours");

    ScoreFile scores(file);
    scores.WriteString("Old", "Score1", "5");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0640));
    auto entries = DirectoryEntries(dir.path());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"other.txt", "scores.ini"}));
    EXPECT_EQ(ReadBytes(file), "[Old]\r\nPass=1\r\nScore1=5\r\n");
}
