#include "store/ScoreFile.h"

#include "store/IniText.h"
#include "support/TempDir.h"

#include <algorithm>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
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

// A missing directory fails the same way; the path in the message is absolute
// even when the file was named relative to the working directory.
TEST(ScoreFile, MissingDirectoryFailsWithTheFullPath) {
    TempDir dir;
    const fs::path file = dir / "gone" / "scores.ini";
    ScoreFile scores(file);
    EXPECT_EQ(WriteErrorText(scores), "Unable to write to " + file.string() + "|vacant");

    ScoreFile relative("scores-relative.ini");
    EXPECT_TRUE(relative.FileName().is_absolute());
    EXPECT_EQ(relative.FileName(), fs::current_path() / "scores-relative.ini");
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
