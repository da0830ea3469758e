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

struct Rules {
    const char* key;
    std::int32_t mask;
    int stepDivisor; // the scroll's step is a draw's last two digits divided by it
};

Rules rulesOf(Game game) {
    return game == Game::One ? Rules{"Score1", store::Score1Mask, 7}
                             : Rules{"Score2", store::Score2Mask, 8};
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
    writeAccount(rulesOf(game_).key, best);
}

void GameFixture::writeAccount(const char* key, std::int32_t best) {
    const std::string user(user_);
    auto scoreLine = [&](const char* name, std::int32_t mask, std::int32_t seed) {
        const std::string value = std::string(key) == name ? store::SealScore(best, mask, user)
                                                           : store::SeedScore(user, seed);
        return std::string(name) + "=" + value + "\r\n";
    };
    const std::string pass = std::string_view(pass_) == TestPass ? std::string(TestPassHash)
                                                                 : store::HashPassword(pass_);
    WriteBytes(scoresIni(), "[" + user + "]\r\nPass=" + pass + "\r\n" +
                                scoreLine("Score1", store::Score1Mask, store::Score1Seed) +
                                scoreLine("Score2", store::Score2Mask, store::Score2Seed));
    accountExists_ = true;
}

void GameFixture::seedNewAccount() {
    if (accountExists_)
        return;
    // What the Ready Room writes for a new player but the slow hash.
    writeAccount("", 0);
}

std::int32_t GameFixture::savedBest() const {
    const Rules rules = rulesOf(game_);
    const store::ScoreFile file(scoresIni());
    return store::UnsealScore(file.ReadString(user_, rules.key, "0"), rules.mask, user_);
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

int GameFixture::ticksToCrash(int limit) {
    for (int n = 1; n <= limit; ++n) {
        ticks();
        if (!CaveAccess(window()).alive())
            return n;
    }
    ADD_FAILURE() << "no crash within " << limit << " ticks";
    return limit;
}

void GameFixture::ticksToRest(int limit) {
    const CaveAccess game(window());
    for (int n = 1; n <= limit && game.tmrV().enabled(); ++n)
        ticks();
    EXPECT_FALSE(game.tmrV().enabled()) << "the craft never came to rest";
}

void GameFixture::playUntilTheBox(int limit) {
    for (int n = 0; n < limit && !dialogs.allShown(); ++n)
        ticks();
    ASSERT_TRUE(dialogs.allShown()) << "no end-of-run box";
}

void GameFixture::steadyTick(int level) {
    if (CaveAccess(window()).imgSkar()->y() > level)
        press();
    else
        release();
    ticks();
}

void GameFixture::pushStep(int step) {
    random.push(rulesOf(game_).stepDivisor * step);
}

game::CaveView& GameFixture::window() const {
    // Built here if the test reaches it before the Ready Room opens it.
    if (game_ == Game::One)
        return windows->game1();
    return windows->game2();
}

core::Shape& GameFixture::column(int n) const {
    return *window().core().shape("shp" + std::to_string(n));
}

core::Picture& GameFixture::holder(const std::string& name) const {
    return *window().core().picture(name);
}

bool GameFixture::craftShows(const std::string& name) const {
    return CaveAccess(window()).imgSkar()->samePicture(holder(name));
}

void GameFixture::press() {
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
    ASSERT_NE(nullptr, handle);
    QTest::mousePress(handle, button, {}, at);
}

void GameFixture::releaseAt(QPoint at, Qt::MouseButton button) {
    QWindow* handle = window().windowHandle();
    ASSERT_NE(nullptr, handle);
    QTest::mouseRelease(handle, button, {}, at);
}

} // namespace testing_support
