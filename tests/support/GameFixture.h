#pragma once

#include "AppFixture.h"
#include "ui/Dialogs.h"

#include <cstdint>
#include <functional>

namespace testing_support {

// The game tests' password and its Argon2id string at the costs HashPassword
// uses now, made once: an older form would be rehashed at every sign-in, and
// scores.ini rewritten.
inline constexpr const char* TestPass = "abc";
inline constexpr const char* TestPassHash = "$argon2id$v=19$m=65536,t=2,p=1$mS3gMAA61L1Qr/"
                                            "z68TkJig$v0ZnZQajiHpkpfK/O9u3YKFoYAkW8hDwt10nOnte3Wk";

// A player at the Ready Room with name and password typed, about to open a
// game window. Unless a test scripts its draws, every draw is 0. Sign-in is
// not what these tests check: the player's account is written straight into
// scores.ini instead of being created by the Ready Room with a deliberately
// slow hash and three synced writes.
class GameFixture : public AppFixture {
protected:
    GameFixture(const char* user, const char* pass);

    // An account for the player whose best under `key` ("Score1" or
    // "Score2") is `best`; the other game's best is that of a new account.
    void seedAccount(const char* key, std::int32_t best);
    // The account of a new player, unless one has been seeded.
    void seedNewAccount();
    // The best that scores.ini holds for the player under `key`, unsealed.
    std::int32_t storedBest(const char* key, std::int32_t mask) const;
    // The "You Died" box, answered with `answer`; `whileOpen` runs inside it.
    void expectDeathBox(ui::MsgButton answer, std::function<void()> whileOpen = {});
    // Advances the clock by n periods of 100 ms.
    void ticks(int n = 1);

private:
    const char* user_;
    const char* pass_;
    bool accountExists_ = false;
};

} // namespace testing_support
