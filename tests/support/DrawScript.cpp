// SPDX-License-Identifier: GPL-3.0-or-later
#include "DrawScript.h"

#include "core/Draw.h"

#include <gtest/gtest.h>
#include <map>
#include <utility>

namespace testing_support {

// Turns scripted values into times of day: next takes a value from the front of the queue, or the
// fallback, and timeOfDayFor searches for a time whose draws give it, keeping the results for all
// scripts.
std::int32_t DrawScript::timeOfDayFor(int value, std::int32_t from) {
    // A search walks up to a few million draws: each value is searched once.
    static std::map<std::pair<int, std::int32_t>, std::int32_t> found;
    const auto key = std::make_pair(value, from);
    if (const auto it = found.find(key); it != found.end())
        return it->second;
    for (std::int32_t t = from; t < core::MsPerDay; ++t) {
        // From 9 up only the last two digits matter: 123 accepts a time whose large draw ends in
        // 23, while 5 needs a small draw of 5 and an ending of 05.
        if (value < 9 && core::draw(t, 9) != value)
            continue;
        if (core::draw(t, 999'999'999) % 100 != value % 100)
            continue;
        found.emplace(key, t);
        return t;
    }
    ADD_FAILURE() << "no time of day draws " << value;
    return 0;
}

std::int32_t DrawScript::next() {
    ++draws_;
    int value = fallback_;
    if (!values_.empty()) {
        value = values_.front();
        values_.pop_front();
    } else if (!hasFallback_) {
        ADD_FAILURE() << "unexpected draw";
    }
    EXPECT_GE(value, 0);
    return timeOfDayFor(value);
}

} // namespace testing_support
