// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct WatchArgs {
    const char* name;
    std::vector<std::string> args; // "FILE" stands for a replay that exists, "DIR" for a folder
    bool watches;
    int status; // 2: a usage error
};

class WatchCommandTest : public ::testing::TestWithParam<WatchArgs> {
protected:
    testing_support::TempDir dir;
};

TEST_P(WatchCommandTest, WatchesTheOneFileThatTheCommandLineNames) {
    // `skarrow --watch FILE`, and a lone argument naming a file (the desktop
    // entry's `skarrow %f`); anything else is left to the game and to Qt,
    // except --watch without exactly one file after it.
    const WatchArgs& c = GetParam();
    const std::filesystem::path file = dir.path() / "game1-best-pilot.skreplay";
    testing_support::WriteBytes(file, "SKRP");
    std::vector<std::string> args;
    for (const std::string& a : c.args)
        args.push_back(a == "FILE" ? file.string() : a == "DIR" ? dir.path().string() : a);
    const std::vector<std::string_view> views(args.begin(), args.end());
    const auto command = watchCommand(views);
    ASSERT_EQ(c.watches || c.status != 0, command.has_value());
    if (!command)
        return;
    EXPECT_EQ(c.status, command->status);
    if (c.watches)
        EXPECT_EQ(file.string(), command->file);
    else
        EXPECT_EQ("Usage: skarrow --watch FILE\n", command->err);
}

INSTANTIATE_TEST_SUITE_P(
    Args, WatchCommandTest,
    ::testing::Values(WatchArgs{"WatchAndAFile", {"--watch", "FILE"}, true, 0},
                      WatchArgs{"ALoneFile", {"FILE"}, true, 0},
                      WatchArgs{"NoArguments", {}, false, 0},
                      WatchArgs{"ALoneMissingFile", {"/nonexistent/run.skreplay"}, false, 0},
                      WatchArgs{"ALoneFolder", {"DIR"}, false, 0},
                      WatchArgs{"QtOptions", {"-platform", "xcb"}, false, 0},
                      WatchArgs{"WatchAlone", {"--watch"}, false, 2},
                      WatchArgs{"WatchTwoFiles", {"--watch", "FILE", "FILE"}, false, 2},
                      WatchArgs{
                          "WatchNotFirst", {"-platform", "xcb", "--watch", "FILE"}, false, 2}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
