// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Paths.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::ReadOnlyDir;
using testing_support::TempDir;
using testing_support::WriteBytes;

// Runs one look-up of the score and settings files for each row of a table, against a real
// directory tree built in a temporary directory. A row picks the state of the program directory,
// the XDG values and the settings files that exist beforehand. The test body builds that tree,
// fills a PathEnvironment by hand instead of reading the process environment, and compares both
// returned paths with the row's. Paths in the table hold a placeholder, because the temporary
// directory is known only once the test runs.
enum class Program {
    Writable,
    ReadOnly,
    ReadOnlyWithScores,
    InstallDir,          // writable, but where the install rules put the game
    InstallDirWithScores // the same, already holding scores.ini
};

// Paths are written with {root} for the case's temp dir; the program runs
// from {root}/prog and the player's home is {root}/home. An empty variable
// is an unset one.
struct LocationCase {
    const char* name;
    Program program;
    const char* xdgDataHome;
    const char* xdgConfigHome;
    const char* xdgConfigDirs;
    std::vector<const char*> settingsFiles; // made before the look-up
    const char* scores;                     // expected
    const char* settings;                   // expected
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LocationCase; failures then print the row's name.
void PrintTo(const LocationCase& c, std::ostream* os) {
    *os << c.name;
}

// Replaces every {root}, so "{root}/sys1:{root}/sys2" with root /tmp/t becomes
// "/tmp/t/sys1:/tmp/t/sys2" after two rounds. Each search starts again at the front, so root must
// not contain "{root}" itself or the loop never ends. Text without the placeholder, such as "data"
// or "", comes back unchanged.
std::string expand(std::string text, const fs::path& root) {
    for (std::size_t at; (at = text.find("{root}")) != std::string::npos;)
        text.replace(at, 6, root.string());
    return text;
}

class DataLocation : public testing::TestWithParam<LocationCase> {};

TEST_P(DataLocation, FilesAreBesideTheProgramOrInThePlayersOwnDirectories) {
    // Beside the program when its directory is writable (and not the install
    // directory) or already holds scores.ini; otherwise scores.ini under
    // $XDG_DATA_HOME and the first settings.ini of $XDG_CONFIG_HOME, then
    // $XDG_CONFIG_DIRS, with the home defaults for unset or relative values.
    const LocationCase& c = GetParam();
    TempDir dir;
    const fs::path root = dir.path();
    const fs::path prog = root / "prog";
    fs::create_directories(prog);
    fs::create_directories(root / "home");
    if (c.program == Program::ReadOnlyWithScores || c.program == Program::InstallDirWithScores)
        WriteBytes(prog / "scores.ini", "[Ace]\r\nPass=1\r\n");
    for (const char* file : c.settingsFiles) {
        const fs::path path = expand(file, root);
        // The file lies in a skarrow directory that does not exist yet, and writing needs its
        // parent.
        fs::create_directories(path.parent_path());
        WriteBytes(path, "[ScoreServer]\r\nHost=example.net\r\n");
    }
    // Engaged only after scores.ini has been written into prog. Declared after dir, it is
    // destroyed first, while the directory tree still exists.
    std::optional<ReadOnlyDir> readOnly;
    if (c.program == Program::ReadOnly || c.program == Program::ReadOnlyWithScores)
        readOnly.emplace(prog);

    ui::PathEnvironment env;
    env.programDir = prog;
    // Rows that are not about installation get a directory other than prog, so the install rule
    // cannot decide their result.
    env.installedDir =
        (c.program == Program::InstallDir || c.program == Program::InstallDirWithScores)
            ? prog
            : root / "usr" / "games";
    env.home = (root / "home").string();
    env.xdgDataHome = expand(c.xdgDataHome, root);
    env.xdgConfigHome = expand(c.xdgConfigHome, root);
    env.xdgConfigDirs = expand(c.xdgConfigDirs, root);
    const ui::DataFiles files = ui::locateDataFiles(env);

    // Compares path values only; the expected files need not exist.
    EXPECT_EQ(files.scores, fs::path(expand(c.scores, root)));
    EXPECT_EQ(files.settings, fs::path(expand(c.settings, root)));
    // Holds even for rows whose expected scores path lies under home/.local: the path is returned,
    // but nothing is created for it.
    EXPECT_FALSE(fs::exists(root / "home" / ".local")) << "a look-up makes no directory";
}

// The first row has a settings.ini under {root}/cfg and still expects the one in prog, which shows
// that a writable program directory wins over existing player settings. In
// SystemSettingsWhenThePlayerHasNone only sys2 holds a file, so the search must pass over sys1.
const LocationCase Cases[] = {
    {"WritableProgramDir",
     Program::Writable,
     "{root}/data",
     "{root}/cfg",
     "{root}/sys",
     {"{root}/cfg/skarrow/settings.ini"},
     "{root}/prog/scores.ini",
     "{root}/prog/settings.ini"},
    {"ReadOnlyProgramDirHoldingScores",
     Program::ReadOnlyWithScores,
     "",
     "",
     "",
     {},
     "{root}/prog/scores.ini",
     "{root}/prog/settings.ini"},
    {"ReadOnlyProgramDirWithXdgUnset",
     Program::ReadOnly,
     "",
     "",
     "",
     {},
     "{root}/home/.local/share/skarrow/scores.ini",
     "{root}/home/.config/skarrow/settings.ini"},
    {"ReadOnlyProgramDirWithXdgSet",
     Program::ReadOnly,
     "{root}/data",
     "{root}/cfg",
     "",
     {},
     "{root}/data/skarrow/scores.ini",
     "{root}/cfg/skarrow/settings.ini"},
    {"RelativeXdgValuesAreIgnored",
     Program::ReadOnly,
     "data",
     "cfg",
     "sys",
     {},
     "{root}/home/.local/share/skarrow/scores.ini",
     "{root}/home/.config/skarrow/settings.ini"},
    {"SystemSettingsWhenThePlayerHasNone",
     Program::ReadOnly,
     "",
     "",
     "{root}/sys1:{root}/sys2",
     {"{root}/sys2/skarrow/settings.ini"},
     "{root}/home/.local/share/skarrow/scores.ini",
     "{root}/sys2/skarrow/settings.ini"},
    {"FirstSystemDirWins",
     Program::ReadOnly,
     "",
     "",
     "{root}/sys1:{root}/sys2",
     {"{root}/sys1/skarrow/settings.ini", "{root}/sys2/skarrow/settings.ini"},
     "{root}/home/.local/share/skarrow/scores.ini",
     "{root}/sys1/skarrow/settings.ini"},
    {"PlayersSettingsBeforeSystemOnes",
     Program::ReadOnly,
     "",
     "{root}/cfg",
     "{root}/sys1",
     {"{root}/cfg/skarrow/settings.ini", "{root}/sys1/skarrow/settings.ini"},
     "{root}/home/.local/share/skarrow/scores.ini",
     "{root}/cfg/skarrow/settings.ini"},
    {"WritableInstallDirIsNotUsed",
     Program::InstallDir,
     "",
     "",
     "",
     {},
     "{root}/home/.local/share/skarrow/scores.ini",
     "{root}/home/.config/skarrow/settings.ini"},
    {"InstallDirAlreadyHoldingScores",
     Program::InstallDirWithScores,
     "",
     "",
     "",
     {},
     "{root}/prog/scores.ini",
     "{root}/prog/settings.ini"},
};

// Row names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Paths, DataLocation, testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
