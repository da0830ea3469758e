// SPDX-License-Identifier: GPL-3.0-or-later
#include "Paths.h"

#include "skarrow/InstallDirs.h"

#include <cstdlib>
#include <pwd.h>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace ui {

namespace fs = std::filesystem;

namespace {

// Works out which scores.ini and settings.ini the program uses. scoresFile() and settingsFile()
// both go through dataFiles(), which builds the paths from overriddenDir while that is non-empty,
// and otherwise takes a new PathEnvironment and passes it to locateDataFiles(). No result is kept,
// so without an override two calls can differ if files or variables change in between.
fs::path overriddenDir;

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// An XDG base directory variable, or its default under the home directory.
fs::path baseDir(const std::string& value, const std::string& home, const char* fallback) {
    if (!value.empty() && fs::path(value).is_absolute())
        return value;
    return fs::path(home) / fallback;
}

// Empty and relative entries are dropped: "/a::b:/c" gives /a and /c.
std::vector<fs::path> configDirs(const std::string& value) {
    std::vector<fs::path> dirs;
    std::istringstream list(value);
    for (std::string dir; std::getline(list, dir, ':');) {
        if (fs::path(dir).is_absolute())
            dirs.emplace_back(dir);
    }
    if (dirs.empty())
        dirs.emplace_back("/etc/xdg");
    return dirs;
}

// Compares what the paths lead to on disk, so a symlink to a directory matches that directory. A
// path that can't be resolved counts as a different place, without throwing.
bool samePlace(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return !a.empty() && !b.empty() && fs::equivalent(a, b, error);
}

bool present(const fs::path& file) {
    std::error_code error;
    return fs::exists(file, error);
}

} // namespace

PathEnvironment PathEnvironment::current() {
    PathEnvironment env;
    std::error_code error;
    // The link leads to the real executable, so a start through a symlink still yields the
    // program's own directory.
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    env.programDir = error ? fs::current_path() : exe.parent_path();
    env.installedDir = skarrow::InstalledProgramDir;
    env.home = variable("HOME");
    if (env.home.empty()) {
        if (const passwd* entry = getpwuid(getuid()))
            env.home = entry->pw_dir;
    }
    env.xdgDataHome = variable("XDG_DATA_HOME");
    env.xdgConfigHome = variable("XDG_CONFIG_HOME");
    env.xdgConfigDirs = variable("XDG_CONFIG_DIRS");
    return env;
}

DataFiles locateDataFiles(const PathEnvironment& env) {
    const fs::path beside = env.programDir / "scores.ini";
    // The order matters: an existing scores.ini wins even in a read-only or install directory, and
    // only without one do write access and the install check decide.
    if (present(beside) ||
        (access(env.programDir.c_str(), W_OK) == 0 && !samePlace(env.programDir, env.installedDir)))
        return {beside, env.programDir / "settings.ini"};

    DataFiles files;
    files.scores = baseDir(env.xdgDataHome, env.home, ".local/share") / "skarrow" / "scores.ini";
    files.settings = baseDir(env.xdgConfigHome, env.home, ".config") / "skarrow" / "settings.ini";
    // files.settings already holds the player's own path and is replaced only by a file that
    // exists, so it stays when the search finds nothing.
    if (!present(files.settings)) {
        for (const fs::path& dir : configDirs(env.xdgConfigDirs)) {
            if (present(dir / "skarrow" / "settings.ini")) {
                files.settings = dir / "skarrow" / "settings.ini";
                break;
            }
        }
    }
    return files;
}

DataFiles dataFiles() {
    if (!overriddenDir.empty())
        return {overriddenDir / "scores.ini", overriddenDir / "settings.ini"};
    return locateDataFiles(PathEnvironment::current());
}

fs::path scoresFile() {
    return dataFiles().scores;
}

fs::path settingsFile() {
    return dataFiles().settings;
}

void setDataDir(const fs::path& dir) {
    overriddenDir = dir;
}

} // namespace ui
