#pragma once

#include "AppFixture.h"
#include "ui/Dialogs.h"

#include <cstdint>
#include <functional>

namespace testing_support {

// A player at the Ready Room with name and password typed, about to open a
// game window. Unless a test scripts its draws, every draw is 0.
class GameFixture : public AppFixture {
protected:
    GameFixture(const char* user, const char* pass);

    // An account for the player whose best under `key` (sealed with `mask`)
    // is `best`.
    void seedAccount(const char* key, std::int32_t mask, std::int32_t best);
    // The "Confirmation" box that a new account asks for, once.
    void expectConfirmationIfNew();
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
