// SPDX-License-Identifier: GPL-3.0-or-later
#include "GameFixture.h"

#include "GameAccess.h"
#include "app/StartUp.h"
#include "app/uWelcome.h"
#include "game1/uSkar.h"
#include "game2/uSkar2.h"
#include "store/Codecs.h"
#include "store/Password.h"
#include "store/ScoreFile.h"
#include "store/StoreConstants.h"

#include <QTest>
#include <QWindow>

namespace testing_support {

namespace {

// Where scores.ini keeps a game's best, and the mask that seals it.
struct Stored {
    const char* key;
    std::int32_t mask;
};

Stored storedOf(Game game) {
    return game == Game::One ? Stored{"Score1", store::Score1Mask}
                             : Stored{"Score2", store::Score2Mask};
}

} // namespace

GameFixture::GameFixture(const char* user, const char* pass, Game game)
    : user_(user), pass_(pass), game_(game) {
    random.setFallback(0);
    fmWelcome->show();
    typeUser(user);
    typePass(pass);
}

void GameFixture::seedAccount(std::int32_t best) {
    writeAccount(storedOf(game_).key, best);
}

void GameFixture::writeAccount(const char* key, std::int32_t best) {
    const std::string user(user_);
    // Only the entry whose name equals key carries best; the other gets a new account's seed
    // value. An empty key matches neither, so both entries are seeded, which is what
    // seedNewAccount relies on.
    auto scoreLine = [&](const char* name, std::int32_t mask, std::int32_t seed) {
        const std::string value = std::string(key) == name ? store::SealScore(best, mask, user)
                                                           : store::SeedScore(user, seed);
        return std::string(name) + "=" + value + "\r\n";
    };
    // TestPass takes the ready-made string; another password is hashed here at full cost. The
    // string_view compares characters, where two plain char pointers would compare addresses.
    const std::string pass = std::string_view(pass_) == TestPass ? std::string(TestPassHash)
                                                                 : store::HashPassword(pass_);
    WriteBytes(scoresIni(), "[" + user + "]\r\nPass=" + pass + "\r\n" +
                                scoreLine("Score1", store::Score1Mask, store::Score1Seed) +
                                scoreLine("Score2", store::Score2Mask, store::Score2Seed));
    accountExists_ = true;
}

void GameFixture::seedNewAccount() {
    // Writing again would replace a best set by seedAccount with the seed value.
    if (accountExists_)
        return;
    // What the Ready Room writes for a new player but the slow hash.
    writeAccount("", 0);
}

std::int32_t GameFixture::savedBest() const {
    const Stored stored = storedOf(game_);
    const store::ScoreFile file(scoresIni());
    // The mask and the user name must be the ones writeAccount sealed the score with. A missing
    // entry reads as "0", which still goes through the unsealing.
    return store::UnsealScore(file.ReadString(user_, stored.key, "0"), stored.mask, user_);
}

void GameFixture::expectDeathBox(ui::MsgButton answer, std::function<void()> whileOpen) {
    ExpectedBox box;
    box.kind = ui::MsgKind::Information;
    box.text = QStringLiteral("You Died\r\n\r\nHaHa");
    box.buttons = {ui::MsgButton::Abort, ui::MsgButton::Retry};
    box.defaultButton = ui::MsgButton::Retry;
    box.answer = answer;
    box.whileOpen = std::move(whileOpen);
    dialogs.expect(std::move(box));
}

void GameFixture::ticks(int n) {
    for (int i = 0; i < n; ++i)
        clock.advance(100);
}

// The script is checked before each tick, so the clock stops once the last expected box or input
// has been taken from it. The default limit of 400 ticks is 40 seconds on the fixture's clock.
void GameFixture::playUntilTheBox(int limit) {
    for (int n = 0; n < limit && !dialogs.allShown(); ++n)
        ticks();
    ASSERT_TRUE(dialogs.allShown()) << "no end-of-run box";
}

game::CaveView& GameFixture::window() const {
    // Built here if the test reaches it before the Ready Room opens it.
    if (game_ == Game::One)
        return windows->game1();
    return windows->game2();
}

void GameFixture::press() {
    // A null point makes QTest aim at the middle of the window. Only press and release keep held_
    // up to date; pressAt and releaseAt leave it alone.
    if (!held_)
        pressAt(QPoint());
    held_ = true;
}

void GameFixture::release() {
    if (held_)
        releaseAt(QPoint());
    held_ = false;
}

void GameFixture::pressAt(QPoint at, Qt::MouseButton button) {
    QWindow* handle = window().windowHandle();
    // A widget has no window handle until its native window exists, so that must have been created
    // first. The assertion leaves this helper only; the calling test goes on.
    ASSERT_NE(nullptr, handle);
    QTest::mousePress(handle, button, {}, at);
}

void GameFixture::releaseAt(QPoint at, Qt::MouseButton button) {
    QWindow* handle = window().windowHandle();
    ASSERT_NE(nullptr, handle);
    QTest::mouseRelease(handle, button, {}, at);
}

} // namespace testing_support
