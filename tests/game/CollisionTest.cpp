// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/Collision.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {

using Test = bool (*)(const QWidget&, const QWidget&);

struct Case {
    const char* name;
    Test test;
    QRect craft;
    QRect other;
    bool expected;
};

// The craft flies at Left 16 (right edge 81), 65 x 35; columns are 31 x 200,
// blocks 33 x 65.
constexpr QRect craftAt(int top) {
    return QRect(16, top, 65, 35);
}
constexpr QRect column(int left, int top) {
    return QRect(left, top, 31, 200);
}
constexpr QRect block(int left, int top) {
    return QRect(left, top, 33, 65);
}

const Case Cases[] = {
    // Hit: strictly inside the passage, both edges strict; x is not compared.
    {"HitCraftTopOnPassageTop", game::Hit, craftAt(25), column(0, 25), true},
    {"HitCraftOnePixelBelowPassageTop", game::Hit, craftAt(26), column(0, 25), false},
    {"HitCraftBottomOnPassageBottom", game::Hit, craftAt(190), column(0, 25), true},
    {"HitCraftOnePixelAbovePassageBottom", game::Hit, craftAt(189), column(0, 25), false},
    {"HitCraftAboveThePassage", game::Hit, craftAt(-20), column(30, 25), true},
    {"HitCraftBelowThePassage", game::Hit, craftAt(300), column(30, 25), true},
    {"HitFarColumnStillCountsWhenOutside", game::Hit, craftAt(10), column(600, 25), true},
    {"HitFarColumnStillCountsWhenInside", game::Hit, craftAt(100), column(600, 25), false},
    // EHit: the craft's bottom edge at or below the column's.
    {"EHitBottomOnePixelAboveFloor", game::EHit, craftAt(189), column(0, 25), false},
    {"EHitBottomOnFloor", game::EHit, craftAt(190), column(0, 25), true},
    {"EHitBottomBelowFloor", game::EHit, craftAt(202), column(0, 25), true},
    {"EHitCraftAbovePassageIsNoFloor", game::EHit, craftAt(-20), column(0, 25), false},
    {"EHitFarColumnCountsToo", game::EHit, craftAt(190), column(660, 25), true},
    // BHit: inclusive on all four sides.
    {"BHitBlockRightEdgeOnCraftLeft", game::BHit, craftAt(72), block(-17, 80), true},
    {"BHitBlockOnePixelLeftOfCraft", game::BHit, craftAt(72), block(-18, 80), false},
    {"BHitBlockLeftEdgeOnCraftRight", game::BHit, craftAt(72), block(81, 80), true},
    {"BHitBlockOnePixelRightOfCraft", game::BHit, craftAt(72), block(82, 80), false},
    {"BHitBlockTopOnCraftBottom", game::BHit, craftAt(72), block(30, 107), true},
    {"BHitBlockOnePixelBelowCraft", game::BHit, craftAt(72), block(30, 108), false},
    {"BHitBlockBottomOnCraftTop", game::BHit, craftAt(72), block(30, 7), true},
    {"BHitBlockOnePixelAboveCraft", game::BHit, craftAt(72), block(30, 6), false},
    {"BHitBlockAtLeft60", game::BHit, craftAt(72), block(60, 90), true},
    {"BHitBlockAtLeft30", game::BHit, craftAt(72), block(30, 90), true},
    {"BHitBlockAtLeft0", game::BHit, craftAt(72), block(0, 90), true},
    {"BHitBlockAtLeft90IsClear", game::BHit, craftAt(72), block(90, 90), false},
    // BVHit: touching, the block's left edge within the craft's span, and
    // the craft's bottom edge at most 20 pixels below the block's top edge.
    {"BVHitCraftSevenPixelsIntoBlockTop", game::BVHit, craftAt(72), block(30, 100), true},
    {"BVHitCraftBottomOnBlockTop", game::BVHit, craftAt(72), block(30, 107), true},
    {"BVHitBlockJustBelowCraft", game::BVHit, craftAt(72), block(30, 108), false},
    {"BVHitCraftTwentyPixelsDeep", game::BVHit, craftAt(72), block(30, 87), true},
    {"BVHitCraftTwentyOnePixelsDeep", game::BVHit, craftAt(72), block(30, 86), false},
    {"BVHitBlockLeftOnCraftLeft", game::BVHit, craftAt(72), block(16, 100), true},
    {"BVHitBlockLeftOfCraftLeft", game::BVHit, craftAt(72), block(15, 100), false},
    {"BVHitBlockLeftOnCraftRight", game::BVHit, craftAt(72), block(81, 100), true},
    {"BVHitBlockBeyondCraftRight", game::BVHit, craftAt(72), block(82, 100), false},
    {"BVHitBlockAtLeft0IsLeftOfTheCraft", game::BVHit, craftAt(72), block(0, 100), false},
};

class CollisionTest : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(CollisionTest, EdgesCountExactlyAsTheRuleSays) {
    // Right edge Left + Width, bottom edge Top + Height; each test compares
    // exactly the edges its rule names, inclusive or strict as written.
    const Case& c = GetParam();
    QWidget field;
    QWidget craft(&field);
    QWidget other(&field);
    craft.setGeometry(c.craft);
    other.setGeometry(c.other);
    EXPECT_EQ(c.expected, c.test(craft, other));
}

INSTANTIATE_TEST_SUITE_P(Game, CollisionTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });
