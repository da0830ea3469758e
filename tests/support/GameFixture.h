// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AppFixture.h"
#include "GameAccess.h"
#include "Games.h"
#include "ui/Dialogs.h"

#include <QPoint>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

namespace core {
class Picture;
class Shape;
} // namespace core
namespace game {
class CaveView;
}

namespace testing_support {

// The game tests' password and its Argon2id string at the costs HashPassword
// uses now, made once: an older form would be rehashed at every sign-in, and
// scores.ini rewritten.
inline constexpr const char* TestPass = "abc";
inline constexpr const char* TestPassHash = "$argon2id$v=19$m=65536,t=2,p=1$mS3gMAA61L1Qr/"
                                            "z68TkJig$v0ZnZQajiHpkpfK/O9u3YKFoYAkW8hDwt10nOnte3Wk";

// A player at the Ready Room with name and password typed, about to open a
// game window, and what both games' tests do in that window. Unless a test
// scripts its draws, every draw is 0. Sign-in is not what these tests check:
// the player's account is written straight into scores.ini instead of being
// created by the Ready Room with a deliberately slow hash and three synced
// writes.
class GameFixture : public AppFixture {
protected:
    GameFixture(const char* user, const char* pass, Game game);

    // An account for the player whose best in this game is `best`; the other
    // game's best is that of a new account.
    void seedAccount(std::int32_t best);
    // The account of a new player, unless one has been seeded.
    void seedNewAccount();
    // This game's best that scores.ini holds for the player, unsealed.
    std::int32_t savedBest() const;
    // The "You Died" box, answered with `answer`; `whileOpen` runs inside it.
    void expectDeathBox(ui::MsgButton answer, std::function<void()> whileOpen = {});

    // Advances the clock by n periods of 100 ms.
    void ticks(int n = 1);
    // Plays until every scripted box has been shown.
    void playUntilTheBox(int limit = 400);

    game::CaveView& window() const;

    // The left button, pressed and released over the middle of the window
    // through the window system, so the press lands on whatever lies there;
    // a press while held changes nothing.
    void press();
    void release();
    void pressAt(QPoint at, Qt::MouseButton button = Qt::LeftButton);
    void releaseAt(QPoint at, Qt::MouseButton button = Qt::LeftButton);

private:
    // The account with `best` sealed under `key`, and every other best as a
    // new account has it.
    void writeAccount(const char* key, std::int32_t best);

    const char* user_;
    const char* pass_;
    Game game_;
    bool accountExists_ = false;
    bool held_ = false;
};

} // namespace testing_support
