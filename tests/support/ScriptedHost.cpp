// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScriptedHost.h"

#include <gtest/gtest.h>
#include <utility>

namespace testing_support {

// Answers a core's questions from the queue that expect fills, and keeps saved bests in memory. A
// wrong question is recorded as a failure but still gets the scripted answer.
void ScriptedHost::expect(core::Question question, core::Answer answer,
                          std::function<void()> whileOpen) {
    expected_.push_back({question, answer, std::move(whileOpen)});
}

core::Answer ScriptedHost::ask(core::Question question) {
    if (expected_.empty()) {
        ADD_FAILURE() << "unexpected question " << static_cast<int>(question);
        return core::Answer::None;
    }
    // Taken out before whileOpen runs, so a question asked meanwhile gets the next entry.
    Expected next = std::move(expected_.front());
    expected_.pop_front();
    EXPECT_EQ(static_cast<int>(next.question), static_cast<int>(question))
        << "another question than the one expected";
    if (next.whileOpen)
        next.whileOpen();
    return next.answer;
}

void ScriptedHost::saveBest(std::int32_t value) {
    saved.push_back(value);
    best = value;
}

} // namespace testing_support
