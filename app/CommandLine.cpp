// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include "core/Replay.h"
#include "skarrow/Version.h"

#include <algorithm>
#include <filesystem>

// Turns the argument list into answers that main can act on before a window exists: text to print,
// verdicts on replay files, or a replay to watch. Each function scans the arguments for itself and
// returns nothing when its option is absent, so main tries them in turn and falls through to the
// game. Verdicts are asked for first, so in "--verify --help" the second word is taken as a file
// name. In this function the first help or version option in the list decides.
std::optional<std::string> commandLineAnswer(const std::vector<std::string_view>& args,
                                             const ui::DataFiles& files) {
    for (const std::string_view arg : args) {
        if (arg == "--version" || arg == "-v")
            return std::string("skarrow ") + skarrow::Version + "\n";
        if (arg != "--help" && arg != "-h")
            continue;
        // With an error_code the lookup does not throw; a path that cannot be examined counts as
        // missing.
        std::error_code error;
        const bool haveSettings = std::filesystem::exists(files.settings, error);
        return "Usage: skarrow [--help] [--version] [Qt options, such as -platform xcb]\n"
               "       skarrow --watch FILE\n"
               "       skarrow --verify FILE...\n"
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
               "  replays of the runs:      " +
               (files.scores.parent_path() / "replays").string() +
               "\n"
               "\n"
               "scores.ini and settings.ini live beside the program when its directory\n"
               "is writable or already holds scores.ini. Otherwise scores.ini is in\n"
               "$XDG_DATA_HOME/skarrow (~/.local/share/skarrow), and settings.ini is\n"
               "read from $XDG_CONFIG_HOME/skarrow (~/.config/skarrow), then from\n"
               "$XDG_CONFIG_DIRS/skarrow (/etc/xdg/skarrow). The replays folder is\n"
               "always beside scores.ini: the best and the last run of each game per\n"
               "player, as game1-best-NAME.skreplay, game1-last-NAME.skreplay, ...\n"
               "\n"
               "  --help     show this text\n"
               "  --version  show the version\n"
               "  --watch    play a replay file in its game's window, as it was flown;\n"
               "             a lone FILE argument is watched too\n"
               "  --verify   re-run each replay file on the rules, without a display:\n"
               "             one line a file, verified or refused with the reason\n";
    }
    return std::nullopt;
}

std::optional<VerifyCommand> verifyCommand(const std::vector<std::string_view>& args) {
    const auto at = std::find(args.begin(), args.end(), std::string_view("--verify"));
    if (at == args.end())
        return std::nullopt;
    VerifyCommand command;
    // The option must come first with at least one file after it: "a --verify b" ends here with
    // status 2 and nothing checked.
    if (at != args.begin() || at + 1 == args.end()) {
        command.err = "Usage: skarrow --verify FILE...\n";
        command.status = 2;
        return command;
    }
    for (auto file = at + 1; file != args.end(); ++file) {
        const core::replay::Verdict verdict = core::replay::verifyFile(std::string(*file));
        command.out += std::string(*file) + ": " + core::replay::verdictLine(verdict) + "\n";
        // A refusal does not stop the loop, and status is never set back to 0, so one bad file
        // among ten still gives 1 after ten lines.
        if (!verdict.verified)
            command.status = 1;
    }
    return command;
}

std::optional<WatchCommand> watchCommand(const std::vector<std::string_view>& args) {
    WatchCommand command;
    // A lone "--watch" skips this branch and meets the usage error below, since one argument is
    // not two.
    if (args.size() == 1 && args[0] != "--watch") {
        std::error_code error;
        const std::filesystem::path file(args[0]);
        // A lone word that names no file, such as a Qt option, is not an error here; it is left
        // for the application.
        if (!std::filesystem::exists(file, error) || std::filesystem::is_directory(file, error))
            return std::nullopt;
        command.file = std::string(args[0]);
        return command;
    }
    const auto at = std::find(args.begin(), args.end(), std::string_view("--watch"));
    if (at == args.end())
        return std::nullopt;
    // Exactly two arguments are taken, so "--watch FILE -platform xcb", with four, is refused.
    if (at != args.begin() || args.size() != 2) {
        command.err = "Usage: skarrow --watch FILE\n";
        command.status = 2;
        return command;
    }
    // Whether the file exists is not tested here; openReplay reports one that cannot be read.
    command.file = std::string(args[1]);
    return command;
}
