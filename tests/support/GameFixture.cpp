#include "GameFixture.h"

#include "app/uWelcome.h"
#include "store/Codecs.h"
#include "store/Password.h"
#include "store/ScoreFile.h"
#include "store/StoreConstants.h"

namespace testing_support {

GameFixture::GameFixture(const char* user, const char* pass) : user_(user), pass_(pass) {
    random.setFallback(0);
    fmWelcome->show();
    typeUser(user);
    typePass(pass);
}

void GameFixture::seedAccount(const char* key, std::int32_t best) {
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
    seedAccount("", 0);
}

std::int32_t GameFixture::storedBest(const char* key, std::int32_t mask) const {
    const store::ScoreFile file(scoresIni());
    return store::UnsealScore(file.ReadString(user_, key, "0"), mask, user_);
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

} // namespace testing_support
