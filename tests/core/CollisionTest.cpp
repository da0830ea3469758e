// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Collision.h"

#include <gtest/gtest.h>

namespace {

using Test = bool (*)(const core::Sized&, const core::Sized&);

struct Case {
    const char* name;
    Test test;
    core::Rect craft;
    core::Rect other;
    bool expected;
};

// The craft flies at Left 16 (right edge 81), 65 x 35; columns are 31 x 200,
// blocks 33 x 65.
constexpr core::Rect craftAt(int top) {
    return {16, top, 65, 35};
}
constexpr core::Rect column(int left, int top) {
    return {left, top, 31, 200};
}
constexpr core::Rect block(int left, int top) {
    return {left, top, 33, 65};
}

const Case Cases[] = {
    // Hit: strictly inside the passage, both edges strict; x is not compared.
    {"HitCraftTopOnPassageTop", core::Hit, craftAt(25), column(0, 25), true},
    {"HitCraftOnePixelBelowPassageTop", core::Hit, craftAt(26), column(0, 25), false},
    {"HitCraftBottomOnPassageBottom", core::Hit, craftAt(190), column(0, 25), true},
    {"HitCraftOnePixelAbovePassageBottom", core::Hit, craftAt(189), column(0, 25), false},
    {"HitCraftAboveThePassage", core::Hit, craftAt(-20), column(30, 25), true},
    {"HitCraftBelowThePassage", core::Hit, craftAt(300), column(30, 25), true},
    {"HitFarColumnStillCountsWhenOutside", core::Hit, craftAt(10), column(600, 25), true},
    {"HitFarColumnStillCountsWhenInside", core::Hit, craftAt(100), column(600, 25), false},
    // EHit: the craft's bottom edge at or below the column's.
    {"EHitBottomOnePixelAboveFloor", core::EHit, craftAt(189), column(0, 25), false},
    {"EHitBottomOnFloor", core::EHit, craftAt(190), column(0, 25), true},
    {"EHitBottomBelowFloor", core::EHit, craftAt(202), column(0, 25), true},
    {"EHitCraftAbovePassageIsNoFloor", core::EHit, craftAt(-20), column(0, 25), false},
    {"EHitFarColumnCountsToo", core::EHit, craftAt(190), column(660, 25), true},
    // BHit: inclusive on all four sides.
    {"BHitBlockRightEdgeOnCraftLeft", core::BHit, craftAt(72), block(-17, 80), true},
    {"BHitBlockOnePixelLeftOfCraft", core::BHit, craftAt(72), block(-18, 80), false},
    {"BHitBlockLeftEdgeOnCraftRight", core::BHit, craftAt(72), block(81, 80), true},
    {"BHitBlockOnePixelRightOfCraft", core::BHit, craftAt(72), block(82, 80), false},
    {"BHitBlockTopOnCraftBottom", core::BHit, craftAt(72), block(30, 107), true},
    {"BHitBlockOnePixelBelowCraft", core::BHit, craftAt(72), block(30, 108), false},
    {"BHitBlockBottomOnCraftTop", core::BHit, craftAt(72), block(30, 7), true},
    {"BHitBlockOnePixelAboveCraft", core::BHit, craftAt(72), block(30, 6), false},
    {"BHitBlockAtLeft60", core::BHit, craftAt(72), block(60, 90), true},
    {"BHitBlockAtLeft30", core::BHit, craftAt(72), block(30, 90), true},
    {"BHitBlockAtLeft0", core::BHit, craftAt(72), block(0, 90), true},
    {"BHitBlockAtLeft90IsClear", core::BHit, craftAt(72), block(90, 90), false},
    // BVHit: touching, the block's left edge within the craft's span, and
    // the craft's bottom edge at most 20 pixels below the block's top edge.
    {"BVHitCraftSevenPixelsIntoBlockTop", core::BVHit, craftAt(72), block(30, 100), true},
    {"BVHitCraftBottomOnBlockTop", core::BVHit, craftAt(72), block(30, 107), true},
    {"BVHitBlockJustBelowCraft", core::BVHit, craftAt(72), block(30, 108), false},
    {"BVHitCraftTwentyPixelsDeep", core::BVHit, craftAt(72), block(30, 87), true},
    {"BVHitCraftTwentyOnePixelsDeep", core::BVHit, craftAt(72), block(30, 86), false},
    {"BVHitBlockLeftOnCraftLeft", core::BVHit, craftAt(72), block(16, 100), true},
    {"BVHitBlockLeftOfCraftLeft", core::BVHit, craftAt(72), block(15, 100), false},
    {"BVHitBlockLeftOnCraftRight", core::BVHit, craftAt(72), block(81, 100), true},
    {"BVHitBlockBeyondCraftRight", core::BVHit, craftAt(72), block(82, 100), false},
    {"BVHitBlockAtLeft0IsLeftOfTheCraft", core::BVHit, craftAt(72), block(0, 100), false},
};

class CollisionTest : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(CollisionTest, EdgesCountExactlyAsTheRuleSays) {
    // Right edge Left + Width, bottom edge Top + Height; each test compares
    // exactly the edges its rule names, inclusive or strict as written.
    const Case& c = GetParam();
    const core::Picture craft("imgSkar", c.craft.left, c.craft.top, c.craft.width, c.craft.height);
    const core::Shape other("other", c.other.left, c.other.top, c.other.width, c.other.height,
                            core::BrushStyle::Solid, core::Black);
    EXPECT_EQ(c.expected, c.test(craft, other));
}

INSTANTIATE_TEST_SUITE_P(Game, CollisionTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });
