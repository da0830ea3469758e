// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScriptedRandom.h"

#include <gtest/gtest.h>

namespace testing_support {

// Serves numbers from the queue, then the fallback if one is set. A number outside the bound is
// reported as a failure but still returned unchanged.
int ScriptedRandom::below(int bound) {
    lastBound_ = bound;
    ++draws_;
    int value = fallback_;
    if (!values_.empty()) {
        value = values_.front();
        values_.pop_front();
    } else if (!hasFallback_) {
        ADD_FAILURE() << "unexpected random draw below " << bound;
    }
    EXPECT_GE(value, 0);
    EXPECT_LT(value, bound) << "scripted draw outside its bound";
    return value;
}

} // namespace testing_support
