// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include "skarrow/Version.h"

#include <filesystem>

std::optional<std::string> commandLineAnswer(const std::vector<std::string_view>& args,
                                             const ui::DataFiles& files) {
    for (const std::string_view arg : args) {
        if (arg == "--version" || arg == "-v")
            return std::string("skarrow ") + skarrow::Version + "\n";
        if (arg != "--help" && arg != "-h")
            continue;
        std::error_code error;
        const bool haveSettings = std::filesystem::exists(files.settings, error);
        return "Usage: skarrow [--help] [--version] [Qt options, such as -platform xcb]\n"
               "\n"
               "Skarrow: fly a helicopter through a scrolling cave; hold the left mouse\n"
               "button to climb, let go to sink.\n"
               "\n"
               "Files:\n"
               "  accounts and best scores: " +
               files.scores.string() +
               "\n"
               "  score server settings:    " +
               files.settings.string() + (haveSettings ? "" : " (missing: built-in defaults)") +
               "\n"
               "\n"
               "Both live beside the program when its directory is writable or\n"
               "already holds scores.ini. Otherwise scores.ini is in\n"
               "$XDG_DATA_HOME/skarrow (~/.local/share/skarrow), and settings.ini is\n"
               "read from $XDG_CONFIG_HOME/skarrow (~/.config/skarrow), then from\n"
               "$XDG_CONFIG_DIRS/skarrow (/etc/xdg/skarrow).\n"
               "\n"
               "  --help     show this text\n"
               "  --version  show the version\n";
    }
    return std::nullopt;
}
