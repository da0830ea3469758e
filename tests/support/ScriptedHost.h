// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DrawScript.h"
#include "core/Host.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace testing_support {

// The host a core runs against in tests: times of day from a draw script,
// scripted answers, a best kept in memory, and a record of what the form
// asked the host to do.
class ScriptedHost final : public core::Host {
public:
    DrawScript draws;
    // The stored best readBest gives; saveBest replaces it, as a write would.
    std::int32_t best = 0;
    // Every saveBest, in order.
    std::vector<std::int32_t> saved;
    int leaves = 0;
    int changes = 0;

    // The next question is `question`, answered `answer`; `whileOpen` runs
    // while it is asked. Any other question fails the test.
    void expect(core::Question question, core::Answer answer, std::function<void()> whileOpen = {});
    bool allAsked() const { return expected_.empty(); }

    std::int32_t timeOfDay() override { return draws.next(); }
    core::Answer ask(core::Question question) override;
    std::int32_t readBest() override { return best; }
    void saveBest(std::int32_t value) override;
    void leave() override { ++leaves; }
    void changed() override { ++changes; }

private:
    struct Expected {
        core::Question question;
        core::Answer answer;
        std::function<void()> whileOpen;
    };
    std::deque<Expected> expected_;
};

} // namespace testing_support
