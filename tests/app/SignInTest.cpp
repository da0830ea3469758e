// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StartUp.h"
#include "app/uWelcome.h"
#include "game1/uSkar.h"
#include "game2/uSkar2.h"
#include "store/Codecs.h"
#include "store/Password.h"
#include "store/StoreConstants.h"
#include "support/AppFixture.h"
#include "support/GameAccess.h"
#include "support/TempDir.h"
#include "support/WindowAccess.h"
#include "ui/Paths.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sodium.h>

using testing_support::AppFixture;
using testing_support::ExpectedBox;
using testing_support::ExpectedInput;
using testing_support::readyRoom;

namespace {

using Names = std::vector<std::string>;

const QString EnterBoth = "Please enter a UserName and Password";
const QString LoginFailed = "Login Failed";
const QString Game1Lengths = "Usernames must be 3 or more characters long\r\n\r\nPasswords must "
                             "be between 3 and 5 characters long";
const QString Game2Length = "Password must be 3 to 5 characters long";
const QString NoAccount = "That user account does not appear to exist on this computer.\r\n"
                          "Please play the game before attempting to submit a score.";
const QString CutterOffer =
    "Would you like wire cutters fitted?\r\n\r\nCost: 25% of Score\r\n\r\nWire cutters can be "
    "used once every\r\n15 seconds, and will cut through\r\nthe next block.\r\n\r\nPress space "
    "to engage";

} // namespace

class SignInTest : public AppFixture {
protected:
    SignInTest() {
        random.setFallback(0);
        fmWelcome->show();
    }
    void confirm(const QString& answer) {
        dialogs.expectInput({"Confirmation", "Please re-enter your password", true, answer});
    }
    void declineCutters() {
        ExpectedBox offer;
        offer.kind = ui::MsgKind::Confirm;
        offer.text = CutterOffer;
        offer.buttons = {ui::MsgButton::Yes, ui::MsgButton::No};
        offer.answer = ui::MsgButton::No;
        dialogs.expect(offer);
    }
    // A new account for Pilot whose first write fails with the error box
    // naming scoresIni; the Ready Room stays with both fields as typed.
    void signUpFailsToWrite(const std::filesystem::path& scoresIni) {
        typeUser("Pilot");
        typePass("abc");
        confirm("abc");
        dialogs.expectError(QString::fromStdString("Unable to write to " + scoresIni.string()),
                            "Skarrow");
        readyRoom().sbG1()->click();
        EXPECT_EQ(Names{"fmWelcome"}, visibleWindows());
        EXPECT_EQ("Pilot", readyRoom().edtUser()->bytes());
        EXPECT_EQ("abc", readyRoom().edtPass()->bytes());
    }
    void createAccount(const std::string& user, const std::string& pass) {
        typeUser(user);
        typePass(pass);
        confirm(QString::fromLatin1(pass.c_str()));
        readyRoom().sbG1()->click();
        ASSERT_EQ(Names{"fmSkar"}, visibleWindows());
        fmSkar->hide();
        fmWelcome->show();
    }
    std::string read(const std::string& user, const char* key) {
        return fmWelcome->scores().ReadString(user, key, "missing");
    }
    bool passwordFocused() const { return fmWelcome->focusWidget() == readyRoom().edtPass(); }
    bool userFocused() const { return fmWelcome->focusWidget() == readyRoom().edtUser(); }
};

struct Refusal {
    const char* name;
    std::string user, pass;
    char button; // '1', '2' or 'S'
    QString message;
    bool passwordCleared;
};

class SignInRefusalTest : public SignInTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(SignInRefusalTest, ARefusedAttemptShowsItsMessageAndWritesNothing) {
    // Every refusal ends in its one message; the password is emptied and the
    // user name focused only after "Login Failed" and the length messages.
    const Refusal& r = GetParam();
    fmWelcome->scores().WriteString("Existing", "Pass", store::EncodePassword("right"));
    const std::string before = testing_support::ReadBytes(scoresIni());
    typeUser(r.user);
    typePass(r.pass);
    readyRoom().edtPass()->setFocus();
    dialogs.expectError(r.message);
    (r.button == '1'   ? readyRoom().sbG1()
     : r.button == '2' ? readyRoom().sbG2()
                       : readyRoom().sbSubmit())
        ->click();
    EXPECT_EQ(Names{"fmWelcome"}, visibleWindows());
    EXPECT_EQ(before, testing_support::ReadBytes(scoresIni()));
    EXPECT_EQ(r.user, readyRoom().edtUser()->bytes());
    if (r.passwordCleared) {
        EXPECT_EQ("", readyRoom().edtPass()->bytes());
        EXPECT_TRUE(userFocused());
    } else {
        EXPECT_EQ(r.pass, readyRoom().edtPass()->bytes());
        EXPECT_TRUE(passwordFocused());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignInRefusalTest,
    ::testing::Values(Refusal{"EmptyUser", "", "abc", '1', EnterBoth, false},
                      Refusal{"EmptyPasswordOnly", "Pilot", "", '2', EnterBoth, false},
                      Refusal{"BothEmptySubmit", "", "", 'S', EnterBoth, false},
                      Refusal{"WrongShortPassword", "Existing", "ab", '1', LoginFailed, true},
                      Refusal{"WrongPasswordOtherCase", "EXISTING", "Right", '2', LoginFailed,
                              true},
                      Refusal{"WrongPasswordSubmit", "Existing", "wrong", 'S', LoginFailed, true},
                      Refusal{"Game1TwoCharUser", "Al", "abc", '1', Game1Lengths, true},
                      Refusal{"Game1ShortPassword", "Pilot", "ab", '1', Game1Lengths, true},
                      Refusal{"Game2ShortPassword", "P", "ab", '2', Game2Length, true},
                      Refusal{"SubmitNoAccount", "Nobody", "abc", 'S', NoAccount, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignInTest, Game1CreatesTheAccountWithThreeWritesInOrder) {
    // Pass (a hash), then Score1 and Score2 seeded so both read back as 0.
    createAccount("Pilot", "abc");
    const std::string file = testing_support::ReadBytes(scoresIni());
    const auto pass = file.find("Pass="), s1 = file.find("Score1="), s2 = file.find("Score2=");
    ASSERT_NE(std::string::npos, pass);
    EXPECT_LT(pass, s1);
    EXPECT_LT(s1, s2);
    EXPECT_EQ(0u, read("Pilot", "Pass").find("$argon2id$"));
    EXPECT_EQ(store::SeedScore("Pilot", store::Score1Seed), read("Pilot", "Score1"));
    EXPECT_EQ(store::SeedScore("Pilot", store::Score2Seed), read("Pilot", "Score2"));
    EXPECT_EQ(0, store::UnsealScore(read("Pilot", "Score1"), store::Score1Mask, "Pilot"));
    EXPECT_EQ("Best Ever: 0", testing_support::CaveAccess(*fmSkar).lblEver()->caption());
}

TEST_F(SignInTest, AnExistingAccountSignsInAtOnceInAnyLetterCase) {
    // The right password opens the game without asking again; sections match
    // without regard to case.
    createAccount("Pilot", "abc");
    typeUser("PILOT");
    typePass("abc");
    readyRoom().sbG1()->click();
    EXPECT_EQ(Names{"fmSkar"}, visibleWindows());
    EXPECT_EQ("PILOT", readyRoom().edtUser()->bytes());
    EXPECT_EQ("abc", readyRoom().edtPass()->bytes());
}

TEST_F(SignInTest, Game2AcceptsAOneCharacterUserNameUsableEverywhereAfter) {
    // Game 2 does not test the name's length; the account then opens Game 1
    // and Submit too.
    typeUser("Q");
    typePass("xyz");
    confirm("xyz");
    declineCutters();
    readyRoom().sbG2()->click();
    EXPECT_EQ(Names{"fmSkar2"}, visibleWindows());
    fmSkar2->hide();
    fmWelcome->show();
    readyRoom().sbG1()->click();
    EXPECT_EQ(Names{"fmSkar"}, visibleWindows());
    fmSkar->hide();
    fmWelcome->show();
    readyRoom().sbSubmit()->click();
    EXPECT_EQ(Names{"fmSubmit"}, visibleWindows());
}

TEST_F(SignInTest, ADifferentOrCancelledConfirmationIsALoginFailure) {
    // Confirmation must match exactly, letter case included; Cancel gives "".
    for (const QString& answer : {QString("ABC"), QString()}) {
        typeUser("Pilot");
        typePass("abc");
        confirm(answer);
        dialogs.expectError(LoginFailed);
        readyRoom().sbG1()->click();
        EXPECT_EQ("", readyRoom().edtPass()->bytes());
        EXPECT_TRUE(userFocused());
        EXPECT_FALSE(std::filesystem::exists(scoresIni()));
    }
}

TEST_F(SignInTest, ALegacyPasswordTextStillSignsIn) {
    // Accounts written with the old encoded form keep working.
    fmWelcome->scores().WriteString("Old", "Pass", store::EncodePassword("qwert"));
    typeUser("Old");
    typePass("qwert");
    readyRoom().sbSubmit()->click();
    EXPECT_EQ(Names{"fmSubmit"}, visibleWindows());
}

TEST_F(SignInTest, AFailedFirstWriteShowsTheErrorAndKeepsTheFields) {
    // A read-only directory: "Unable to write to <path>", nothing written,
    // both fields as they were, the Ready Room still shown.
    testing_support::ReadOnlyDir readOnly(dir.path());
    signUpFailsToWrite(scoresIni());
    EXPECT_FALSE(std::filesystem::exists(scoresIni()));
}

TEST_F(SignInTest, ADanglingScoresLinkShowsTheErrorAndMakesNothingWhereItPoints) {
    // scores.ini that is a link to a missing file: "Unable to write to
    // <path>", and neither that file nor its directories are made.
    const auto elsewhere = dir.path() / "elsewhere";
    std::filesystem::create_symlink(elsewhere / "deep" / "scores.ini", scoresIni());
    signUpFailsToWrite(scoresIni());
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
    EXPECT_TRUE(std::filesystem::is_symlink(scoresIni()));
}

// The data directory lies under a plain file, so it can never be made.
class UnmakeableDataDirTest : public SignInTest {
protected:
    UnmakeableDataDirTest() {
        windows.reset();
        std::ofstream(dir.path() / "blocker") << "not a directory";
        ui::setDataDir(dir.path() / "blocker" / "skarrow");
        windows = std::make_unique<StartUp>();
        fmWelcome->show();
    }
};

TEST_F(UnmakeableDataDirTest, ShowsTheErrorWithThePathOfScoresIni) {
    // A directory of scores.ini that cannot be made: "Unable to write to
    // <path>" for the first write, and the fields kept.
    signUpFailsToWrite(dir.path() / "blocker" / "skarrow" / "scores.ini");
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "blocker"));
}

TEST_F(SignInTest, AGarbledScoreFileStillTakesANewAccountAndKeepsItsBytes) {
    // Binary junk in scores.ini is kept byte for byte around the new section.
    const std::string junk("\x01\x02[bin\xff\r\n\0\0garbage=\x80\n[Other]\r\nPass=zzz", 38);
    std::ofstream(scoresIni(), std::ios::binary) << junk;
    createAccount("Pilot", "abc");
    const std::string after = testing_support::ReadBytes(scoresIni());
    EXPECT_EQ(0u, after.find(junk));
    EXPECT_EQ(0u, read("Pilot", "Pass").find("$argon2id$"));
    EXPECT_EQ("zzz", read("Other", "Pass"));
}

namespace {

struct StoredPass {
    const char* name;
    std::string stored; // for "abc"; empty: a hash made as account creation makes it now
    bool replaced;
};

void PrintTo(const StoredPass& c, std::ostream* os) {
    *os << c.name;
}

// Whether pass is an Argon2id string of typed with libsodium's interactive costs.
bool HashedWithTodaysCosts(const std::string& pass, const char* typed) {
    return sodium_init() >= 0 &&
           crypto_pwhash_str_needs_rehash(pass.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE) == 0 &&
           crypto_pwhash_str_verify(pass.c_str(), typed, std::strlen(typed)) == 0;
}

} // namespace

class SignInRehashTest : public SignInTest, public ::testing::WithParamInterface<StoredPass> {};

TEST_P(SignInRehashTest, AnOlderPassIsReplacedOnTheNextSignIn) {
    // A legacy text, or an Argon2id hash with other costs, signs in and is
    // replaced at once by a hash of the typed password with today's costs,
    // in the account's own section; a hash with today's costs stays as it is.
    const StoredPass& c = GetParam();
    const std::string stored = c.stored.empty() ? store::HashPassword("abc") : c.stored;
    fmWelcome->scores().WriteString("Old", "Pass", stored);
    typeUser("OLD");
    typePass("abc");
    readyRoom().sbSubmit()->click();
    EXPECT_EQ(Names{"fmSubmit"}, visibleWindows());
    const std::string after = read("Old", "Pass");
    if (c.replaced) {
        EXPECT_NE(stored, after);
        EXPECT_TRUE(HashedWithTodaysCosts(after, "abc")) << after;
    } else {
        EXPECT_EQ(stored, after);
    }
    EXPECT_EQ(0u, testing_support::ReadBytes(scoresIni()).find("[Old]\r\nPass="));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignInRehashTest,
    ::testing::Values(StoredPass{"LegacyText", store::EncodePassword("abc"), true},
                      StoredPass{"CheaperHash",
                                 "$argon2id$v=19$m=8,t=1,p=1$t7FERSDpJYjiywhUqu5Zsw$"
                                 "JCfpfsGfhL4ljcr0x4wAtQemuUWcliLRSvlvp5copXk",
                                 true},
                      StoredPass{"MorePassesLessMemory",
                                 "$argon2id$v=19$m=16384,t=3,p=1$QM+VyrIu9edlggwSrPG5rQ$"
                                 "OPp35m3crWK9QQoBS7wb+AQfmhiwNSBZ/xvDuOaF9G8",
                                 true},
                      StoredPass{"TodaysCosts", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignInTest, AHashAskingForMoreThanTheCapIsALoginFailure) {
    // A stored cost above the cap is refused without hashing, even with the
    // right password: "Login Failed", and the file is left as it was.
    fmWelcome->scores().WriteString("Old", "Pass",
                                    "$argon2id$v=19$m=262145,t=1,p=1$jSivEvGGVv0UBj9DJEEmqQ$"
                                    "IYnRRqZjd0KtIVMgatjknj2950sCufNQc53Y+lUjvPA");
    const std::string before = testing_support::ReadBytes(scoresIni());
    typeUser("Old");
    typePass("abc");
    dialogs.expectError(LoginFailed);
    readyRoom().sbG1()->click();
    EXPECT_EQ(Names{"fmWelcome"}, visibleWindows());
    EXPECT_EQ(before, testing_support::ReadBytes(scoresIni()));
}

TEST_F(SignInTest, ARehashThatCannotBeWrittenStillSignsIn) {
    // The replacement is the game's own tidying: a read-only directory leaves
    // the legacy text in place, shows no box, and the player goes on.
    fmWelcome->scores().WriteString("Old", "Pass", store::EncodePassword("abc"));
    const std::string before = testing_support::ReadBytes(scoresIni());
    testing_support::ReadOnlyDir readOnly(dir.path());
    typeUser("Old");
    typePass("abc");
    readyRoom().sbSubmit()->click();
    EXPECT_EQ(Names{"fmSubmit"}, visibleWindows());
    EXPECT_EQ(before, testing_support::ReadBytes(scoresIni()));
}
