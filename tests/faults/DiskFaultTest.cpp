// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileSizeLimit.h"
#include "SmallDisk.h"
#include "app/uWelcome.h"
#include "game1/uSkar.h"
#include "store/Codecs.h"
#include "store/Password.h"
#include "store/ScoreFile.h"
#include "store/StoreConstants.h"
#include "submit/uSubmit.h"
#include "support/AppFixture.h"
#include "support/GameAccess.h"
#include "support/TempDir.h"
#include "support/WindowAccess.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

using testing_support::AppFixture;

namespace {

using Names = std::vector<std::string>;

// Room for scores.ini and a temporary copy of it, and little else.
constexpr std::size_t DiskBytes = 64 * 1024;

enum class Fault {
    FullDisk,           // a tmpfs filled up: ENOSPC
    FileSizeLimit,      // RLIMIT_FSIZE: EFBIG, the same for the writer as a full disk
    ReadOnlyDirectory,  // no file can be created or renamed in it
    ReadOnlyFileSystem, // the tmpfs remounted read-only: EROFS
};

struct FaultCase {
    const char* name;
    Fault fault;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

bool NeedsSmallDisk(Fault fault) {
    return fault == Fault::FullDisk || fault == Fault::ReadOnlyFileSystem;
}

} // namespace

class DiskFaultTest : public AppFixture, public ::testing::WithParamInterface<FaultCase> {
protected:
    DiskFaultTest() {
        random.setFallback(0);
        fmWelcome->show();
    }

    void SetUp() override {
        if (!NeedsSmallDisk(GetParam().fault))
            return;
        try {
            disk.emplace(dir.path(), DiskBytes);
        } catch (const faults::MountRefused& e) {
            GTEST_SKIP() << e.what();
        }
    }

    // fileSizeCap: for Fault::FileSizeLimit, the largest file that can still be written.
    void breakDisk(std::size_t fileSizeCap = 0) {
        switch (GetParam().fault) {
        case Fault::FullDisk:
            disk->fill();
            break;
        case Fault::FileSizeLimit:
            sizeLimit.emplace(fileSizeCap);
            break;
        case Fault::ReadOnlyDirectory:
            readOnly.emplace(dir.path());
            break;
        case Fault::ReadOnlyFileSystem:
            disk->setReadOnly(true);
            break;
        }
    }

    void mendDisk() {
        sizeLimit.reset();
        readOnly.reset();
        if (disk && GetParam().fault == Fault::FullDisk)
            disk->empty();
        if (disk && GetParam().fault == Fault::ReadOnlyFileSystem)
            disk->setReadOnly(false);
    }

    Names filesInDir(const std::string& folder = {}) const {
        Names names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path() / folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    QString unableToWrite() const {
        return QString::fromStdString("Unable to write to " + scoresIni().string());
    }

    void confirm(const std::string& pass) {
        dialogs.expectInput({"Confirmation", "Please re-enter your password", true,
                             QString::fromLatin1(pass.c_str())});
    }

    // A new account through the Ready Room's Game 1 button; the game opens.
    void createAccount(const std::string& user, const std::string& pass) {
        typeUser(user);
        typePass(pass);
        confirm(pass);
        testing_support::readyRoom().sbG1()->click();
        ASSERT_EQ(Names{"fmSkar"}, visibleWindows());
    }

    void backToTheReadyRoom() {
        fmSkar->hide();
        fmWelcome->show();
    }

    // The Submit Scores button opens the Submit window only for an existing
    // account whose password matches.
    bool signsIn(const std::string& user, const std::string& pass) {
        typeUser(user);
        typePass(pass);
        testing_support::readyRoom().sbSubmit()->click();
        const bool opened = visibleWindows() == Names{"fmSubmit"};
        if (opened)
            testing_support::submitWindow().sbClose()->click();
        return opened;
    }

    std::int32_t savedBest(const std::string& user) const {
        const store::ScoreFile file(scoresIni());
        return store::UnsealScore(file.ReadString(user, "Score1", "0"), store::Score1Mask, user);
    }

    // The end-of-run box, answered with Abort after whileOpen has run inside it.
    void expectEndOfRunBox(std::function<void()> whileOpen = {}) {
        testing_support::ExpectedBox box;
        box.kind = ui::MsgKind::Information;
        box.text = QStringLiteral("You Died\r\n\r\nHaHa");
        box.buttons = {ui::MsgButton::Abort, ui::MsgButton::Retry};
        box.defaultButton = ui::MsgButton::Retry;
        box.answer = ui::MsgButton::Abort;
        box.whileOpen = std::move(whileOpen);
        dialogs.expect(std::move(box));
    }

    // Runs the clock until the scripted boxes have all been shown.
    void tickUntilEveryBoxIsShown() {
        for (int n = 0; n < 300 && !dialogs.allShown(); ++n)
            clock.advance(100);
        ASSERT_TRUE(dialogs.allShown()) << "the run never reached its boxes";
    }

    std::optional<faults::SmallDisk> disk;
    std::optional<testing_support::ReadOnlyDir> readOnly;
    std::optional<faults::FileSizeLimit> sizeLimit;
};

TEST_P(DiskFaultTest, AnAccountThatCannotBeWrittenShowsTheBoxAndLosesNoOtherAccount) {
    // Account creation that hits the fault shows "Unable to write to <path>",
    // stays in the Ready Room with both fields as typed, and leaves every
    // earlier account in the file byte for byte and able to sign in. Under the
    // file-size limit the fault comes after "Pass" has been stored: that write
    // stays, and the account signs in without its two score keys.
    {
        store::ScoreFile file(scoresIni());
        file.WriteString("Alice", "Pass", store::EncodePassword("abc"));
        file.WriteString("Alice", "Score1", store::SealScore(1234, store::Score1Mask, "Alice"));
        file.WriteString("Alice", "Score2", store::SeedScore("Alice", store::Score2Seed));
    }
    createAccount("Bob", "defgh");
    backToTheReadyRoom();
    const std::string before = testing_support::ReadBytes(scoresIni());
    const bool passFits = GetParam().fault == Fault::FileSizeLimit;
    // The file with Carol's "Pass" (an Argon2id string of fixed length) and no more.
    const std::size_t withCarolsPass = passFits ? before.size() +
                                                      std::string("[Carol]\r\nPass=\r\n").size() +
                                                      store::HashPassword("xyz").size()
                                                : 0;

    breakDisk(withCarolsPass);
    typeUser("Carol");
    typePass("xyz");
    confirm("xyz");
    dialogs.expectError(unableToWrite(), "Skarrow");
    testing_support::readyRoom().sbG1()->click();
    EXPECT_EQ(Names{"fmWelcome"}, visibleWindows());
    EXPECT_EQ("Carol", testing_support::readyRoom().edtUser()->bytes());
    EXPECT_EQ("xyz", testing_support::readyRoom().edtPass()->bytes());
    mendDisk();

    EXPECT_EQ(Names{"scores.ini"}, filesInDir()) << "a temporary file was left behind";
    const std::string after = testing_support::ReadBytes(scoresIni());
    if (passFits) {
        EXPECT_EQ(before, after.substr(0, before.size()));
        EXPECT_EQ(0u, after.find("[Carol]\r\nPass=$argon2id$", before.size()) - before.size());
        EXPECT_EQ(withCarolsPass, after.size());
    } else {
        EXPECT_EQ(before, after);
    }
    EXPECT_TRUE(signsIn("Alice", "abc"));
    EXPECT_EQ(1234, savedBest("Alice"));
    EXPECT_TRUE(signsIn("Bob", "defgh"));
    if (passFits) {
        EXPECT_TRUE(signsIn("Carol", "xyz"));
        const store::ScoreFile file(scoresIni());
        EXPECT_EQ("absent", file.ReadString("Carol", "Score1", "absent"));
        EXPECT_EQ("absent", file.ReadString("Carol", "Score2", "absent"));
    } else {
        createAccount("Carol", "xyz"); // the same click succeeds once the disk is mended
    }
}

TEST_P(DiskFaultTest, ABestScoreThatCannotBeSavedShowsTheBoxAndKeepsTheOldBest) {
    // The fault strikes while the end-of-run box is open; Abort shows
    // "Unable to write to <path>", the player is back in the Ready Room, and
    // the file still holds the best saved before, which the next visit shows.
    createAccount("Pilot", "abc");
    expectEndOfRunBox();
    tickUntilEveryBoxIsShown();
    const std::int32_t oldBest = savedBest("Pilot");
    ASSERT_GT(oldBest, 0);
    const std::string before = testing_support::ReadBytes(scoresIni());
    const auto bestRun = dir.path() / "replays" / "game1-best-pilot.skreplay";
    const std::string bestRunBefore = testing_support::ReadBytes(bestRun);

    testing_support::readyRoom().sbG1()->click();
    ASSERT_EQ(Names{"fmSkar"}, visibleWindows());
    expectEndOfRunBox([&] {
        testing_support::CaveAccess(*fmSkar).lblEver()->setCaption("Best Ever: 5000");
        breakDisk(before.size() / 2);
    });
    dialogs.expectError(unableToWrite(), "Skarrow");
    tickUntilEveryBoxIsShown();
    EXPECT_EQ(Names{"fmWelcome"}, visibleWindows());
    mendDisk();

    // The first visit's runs are kept beside it; the best run stays that visit's.
    EXPECT_EQ((Names{"replays", "scores.ini"}), filesInDir()) << "a temporary file was left behind";
    EXPECT_EQ((Names{"game1-best-pilot.skreplay", "game1-last-pilot.skreplay"}),
              filesInDir("replays"))
        << "a temporary file was left behind";
    EXPECT_EQ(before, testing_support::ReadBytes(scoresIni()));
    EXPECT_EQ(bestRunBefore, testing_support::ReadBytes(bestRun));
    EXPECT_EQ(oldBest, savedBest("Pilot"));
    testing_support::readyRoom().sbG1()->click();
    EXPECT_EQ("Best Ever: " + std::to_string(oldBest),
              testing_support::CaveAccess(*fmSkar).lblEver()->caption());
}

INSTANTIATE_TEST_SUITE_P(Table, DiskFaultTest,
                         ::testing::Values(FaultCase{"FullDisk", Fault::FullDisk},
                                           FaultCase{"FileSizeLimit", Fault::FileSizeLimit},
                                           FaultCase{"ReadOnlyDirectory", Fault::ReadOnlyDirectory},
                                           FaultCase{"ReadOnlyFileSystem",
                                                     Fault::ReadOnlyFileSystem}),
                         [](const auto& info) { return std::string(info.param.name); });
