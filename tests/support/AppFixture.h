// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ManualClock.h"
#include "ScriptedDialogs.h"
#include "ScriptedDraws.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

class StartUp;

namespace testing_support {

// All four windows created as at start-up, with scores.ini in a temp dir,
// the manual clock, scripted draws and scripted boxes. Every scripted box
// must have been shown by the end of the test.
class AppFixture : public ::testing::Test {
protected:
    AppFixture();
    ~AppFixture() override;
    void TearDown() override;

    // Types into the Ready Room's fields (Latin-1 bytes).
    void typeUser(const std::string& user);
    void typePass(const std::string& pass);
    std::filesystem::path scoresIni() const { return dir.path() / "scores.ini"; }
    // The windows visible now, by object name.
    std::vector<std::string> visibleWindows() const;

    TempDir dir;
    ManualClock clock;
    ScriptedDraws random;
    ScriptedDialogs dialogs;
    std::unique_ptr<StartUp> windows;
};

} // namespace testing_support
