#include "GameFixture.h"

#include "app/uWelcome.h"
#include "store/Codecs.h"
#include "store/Password.h"
#include "store/ScoreFile.h"

namespace testing_support {

GameFixture::GameFixture(const char* user, const char* pass) : user_(user), pass_(pass) {
    random.setFallback(0);
    fmWelcome->show();
    typeUser(user);
    typePass(pass);
}

void GameFixture::seedAccount(const char* key, std::int32_t mask, std::int32_t best) {
    store::ScoreFile file(scoresIni());
    // As account creation writes it today: a legacy text would be rehashed,
    // and the file rewritten, by the sign-in of the test.
    file.WriteString(user_, "Pass", store::HashPassword(pass_));
    file.WriteString(user_, key, store::SealScore(best, mask, user_));
    accountExists_ = true;
}

void GameFixture::expectConfirmationIfNew() {
    if (accountExists_)
        return;
    dialogs.expectInput({QStringLiteral("Confirmation"),
                         QStringLiteral("Please re-enter your password"), true,
                         QString::fromLatin1(pass_)});
    accountExists_ = true;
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
