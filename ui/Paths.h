// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

namespace ui {

// What decides where scores.ini and settings.ini live. An empty string stands
// for an unset variable.
struct PathEnvironment {
    std::filesystem::path programDir; // the running executable's directory
    // Where the install rules put the program; a copy running from there is
    // an installed one even when its directory is writable (root, or a
    // prefix in the player's home).
    std::filesystem::path installedDir;
    std::string home;
    std::string xdgDataHome;
    std::string xdgConfigHome;
    std::string xdgConfigDirs; // colon-separated, most important first

    // This process's: /proc/self/exe's directory, the environment, the
    // install directory the build was configured with.
    static PathEnvironment current();
};

struct DataFiles {
    std::filesystem::path scores;   // read and written here
    std::filesystem::path settings; // read from here; may be missing
};

// Beside the program when its directory already holds scores.ini, or is
// writable and not the install directory (a checkout, a portable copy).
// Otherwise scores.ini in $XDG_DATA_HOME/skarrow (~/.local/share/skarrow),
// and the first settings.ini that exists in $XDG_CONFIG_HOME/skarrow
// (~/.config/skarrow), then in each of $XDG_CONFIG_DIRS/skarrow
// (/etc/xdg/skarrow); the player's own when none does. Variables that are
// empty or hold a relative path count as unset.
DataFiles locateDataFiles(const PathEnvironment& env);

// The game's files: in the directory a test set with setDataDir, else by
// locateDataFiles for this process.
DataFiles dataFiles();
// scores.ini; its directory is made (0700) by the score file's first write.
std::filesystem::path scoresFile();
std::filesystem::path settingsFile();
void setDataDir(const std::filesystem::path& dir);

} // namespace ui
