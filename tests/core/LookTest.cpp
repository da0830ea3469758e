// SPDX-License-Identifier: GPL-3.0-or-later
// What the forms show: the pictures of their controls, the colours, fonts
// and alignment of their captions, their brushes and their painting order.
#include "support/CoreFixture.h"

#include <string>
#include <vector>

using testing_support::BothGames;
using testing_support::Game2Core;
using testing_support::Games;

namespace {

class LookTest : public BothGames {};

struct Holder {
    const char* name;
    core::Art art;
    core::Rect place;
};

// The hidden holders of the craft's frames below the play field; the first
// falling frame is the level craft's picture.
const Holder Holders[] = {
    {"img0", core::Art::Img0, {16, 240, 65, 35}},
    {"img1", core::Art::Img1, {80, 240, 65, 35}},
    {"img2", core::Art::Img2, {144, 240, 65, 35}},
    {"img3", core::Art::Img3, {208, 240, 65, 35}},
    {"imgB0", core::Art::ImgB0, {336, 240, 65, 45}},
    {"imgB1", core::Art::ImgB1, {400, 240, 65, 45}},
    {"imgB2", core::Art::ImgB2, {336, 288, 65, 45}},
    {"imgB3", core::Art::ImgB3, {400, 288, 65, 45}},
    {"imgD", core::Art::ImgD, {272, 240, 65, 35}},
    {"imgD0", core::Art::Img0, {16, 272, 65, 35}},
    {"imgD1", core::Art::ImgD1, {80, 272, 65, 35}},
    {"imgD2", core::Art::ImgD2, {144, 272, 65, 35}},
    {"imgD3", core::Art::ImgD3, {208, 272, 65, 35}},
};

struct Caption {
    const char* name;
    int top;
    const char* text;
};

// A lime counter among the score labels, in the form's font, left-aligned,
// letting presses through to the form.
void expectCounter(const core::CaveForm& form, int left, const Caption& c) {
    SCOPED_TRACE(c.name);
    const core::Label* label = form.label(c.name);
    ASSERT_NE(nullptr, label);
    EXPECT_EQ((core::Point{left, c.top}), label->pos());
    EXPECT_EQ(c.text, label->caption());
    EXPECT_EQ(core::Lime, label->color());
    EXPECT_EQ(core::Font{}, label->font());
    EXPECT_EQ(core::Align::Left, label->alignment());
    EXPECT_FALSE(label->swallowsMouse());
    EXPECT_TRUE(label->isVisible());
}

std::vector<std::string> namesOf(const core::Controls& controls) {
    std::vector<std::string> names;
    for (const core::Control* control : controls.inOrder())
        names.push_back(control->name());
    return names;
}

} // namespace

TEST_P(LookTest, EachFrameHolderIsHiddenAndHoldsItsPicture) {
    // Game 1 loads the craft's pictures into its holders and Game 2 copies
    // them from Game 1's: both hold the same art, out of sight, and the
    // craft starts on the level frame.
    for (const Holder& h : Holders) {
        SCOPED_TRACE(h.name);
        const core::Picture& holder = this->holder(h.name);
        EXPECT_EQ(h.art, holder.art());
        EXPECT_EQ(h.place, holder.geometry());
        EXPECT_TRUE(holder.isHidden());
        EXPECT_TRUE(holder.stretch());
        EXPECT_TRUE(holder.transparent());
    }
    EXPECT_EQ(core::Art::Img0, game().imgSkar()->art());
    EXPECT_TRUE(game().imgSkar()->isVisible());
}

TEST_P(LookTest, ColumnsAreSolidBlackAndBlocksGreyCrossHatchedWithAGreyOutline) {
    // The 23 columns stand a pitch apart, 31 wide so that they overlap by a
    // pixel, solid black without outline; the blocks are see-through grey
    // hatching with a grey outline, 33 x 65, at their design places.
    for (int n = 1; n <= 23; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ((core::Rect{30 * (n - 1), 25, 31, 200}), column(n).geometry());
        EXPECT_EQ(core::BrushStyle::Solid, column(n).brushStyle());
        EXPECT_EQ(core::Black, column(n).brushColor());
        EXPECT_EQ(core::None, column(n).penColor());
    }
    EXPECT_EQ((core::Rect{380, 90, 33, 65}), game().shpBlock1()->geometry());
    EXPECT_EQ((core::Rect{430, 90, 33, 65}), game().shpBlock2()->geometry());
    for (const core::Shape* block : {game().shpBlock1(), game().shpBlock2()}) {
        SCOPED_TRACE(block->name());
        EXPECT_EQ(core::BrushStyle::Cross, block->brushStyle());
        EXPECT_EQ(core::Grey, block->brushColor());
        EXPECT_EQ(core::Grey, block->penColor());
    }
}

TEST_P(LookTest, TheScoreLabelsAreLimeInTheFormsFontLeftAligned) {
    // "Score:", "Best:" and "Best Ever:" stand one above the other at the
    // score labels' left (596, Game 2 588), in lime, in the form's font,
    // and let presses through to the form.
    for (const Caption& c :
         {Caption{"lblScore", 298, "Score: 0"}, Caption{"lblBest", 314, "Best: 0"},
          Caption{"lblEver", 330, "Best Ever: 0"}})
        expectCounter(form(), rules().scoreLeft, c);
}

INSTANTIATE_TEST_SUITE_P(Both, LookTest, Games, testing_support::gameName);

TEST_F(Game2Core, Game2sOwnCaptionsHaveTheirColoursFontsAndPlaces) {
    // The soldier and distance counters are lime score labels; the get-ready
    // prompt is blue Courier New, bold, 21 pixels, centred, hidden until the
    // unloading; the cutters' label is maroon and bold in the form's font,
    // shown only when they are fitted, and keeps presses to itself.
    for (const Caption& c :
         {Caption{"lblSSkar", 250, "Soldiers in Hawk: 0"},
          Caption{"lblSold", 266, "Soldiers Saved: 0"}, Caption{"lblDist", 282, "Distance: 0"}})
        expectCounter(form(), 588, c);

    const core::Label& gr = *game2().lblGR();
    EXPECT_EQ((core::Point{200, 96}), gr.pos());
    EXPECT_EQ(core::Blue, gr.color());
    EXPECT_EQ((core::Font{core::Font::Face::CourierNew, 21, true}), gr.font());
    EXPECT_EQ(core::Align::HCenter, gr.alignment());
    EXPECT_FALSE(gr.swallowsMouse());
    EXPECT_TRUE(gr.isHidden());

    const core::Label& wc = *game2().lblWC();
    EXPECT_EQ((core::Point{451, 329}), wc.pos());
    EXPECT_EQ(core::Maroon, wc.color());
    EXPECT_EQ((core::Font{core::Font::Face::Form, 0, true}), wc.font());
    EXPECT_EQ(core::Align::Left, wc.alignment());
    EXPECT_TRUE(wc.swallowsMouse());
    EXPECT_TRUE(wc.isHidden());

    show(true);
    EXPECT_EQ("Get Ready\r\n(Hold down mouse button)", gr.caption());
    EXPECT_TRUE(gr.isHidden());
    EXPECT_TRUE(wc.isVisible());
    EXPECT_EQ("Wire Cutters: Enabled", wc.caption());
}

TEST_F(Game2Core, TheBaseLadderAndSoldiersShowTheirOwnPictures) {
    // Each of Game 2's pictures has its art from the start, at its design
    // place; the base and the climbing soldier start hidden.
    struct Shown {
        const char* name;
        core::Art art;
        core::Rect place;
        bool visible;
    };
    for (const Shown s : {Shown{"imgBase", core::Art::Base, {480, 104, 150, 47}, false},
                          {"imgLad", core::Art::Lad, {46, 95, 18, 5}, true},
                          {"imgS", core::Art::S, {300, 148, 25, 35}, true},
                          {"imgSC", core::Art::SC, {226, 136, 25, 35}, false}}) {
        SCOPED_TRACE(s.name);
        const core::Picture* picture = form().picture(s.name);
        ASSERT_NE(nullptr, picture);
        EXPECT_EQ(s.art, picture->art());
        EXPECT_EQ(s.place, picture->geometry());
        EXPECT_EQ(s.visible, picture->isVisible());
    }
}

TEST_F(Game2Core, ACutBlockIsClearOfItsHatchButKeepsItsGreyAndGetsItsHatchBackAtTheEntry) {
    // Cutting clears the brush, not the colour or the outline; a block back
    // at 720 is grey cross-hatching again.
    show(true);
    tickAt(100);
    spaceUp();
    core::Shape& block = *game2().shpBlock1();
    block.move(60, 100);
    tickAt(100);
    EXPECT_EQ(core::BrushStyle::Clear, block.brushStyle());
    EXPECT_EQ(core::Grey, block.brushColor());
    EXPECT_EQ(core::Grey, block.penColor());
    block.move(750, 100);
    tickAt(100); // at 720 after this scroll's move
    tickAt(100); // found at 720 when the next one begins
    EXPECT_EQ(core::BrushStyle::Cross, block.brushStyle());
    EXPECT_EQ(core::Grey, block.brushColor());
}

TEST_F(Game2Core, ARunLeavesTheColoursOfTheBlocksAsTheResetPutsThem) {
    // Reset hatches both blocks grey again, whatever brush a run left.
    show();
    game2().shpBlock2()->setBrush(core::BrushStyle::Clear, core::Color::of(0xA0A0A4));
    expectDeathBox(core::Answer::Retry);
    playUntilTheBox();
    for (const core::Shape* block : {game().shpBlock1(), game().shpBlock2()}) {
        SCOPED_TRACE(block->name());
        EXPECT_EQ(core::BrushStyle::Cross, block->brushStyle());
        EXPECT_EQ(core::Grey, block->brushColor());
    }
}

TEST(PaintingOrder, Game1PaintsTheCaveBackToFrontAndTheBlocksOverTheCraft) {
    // Creation order is painting order: the newest column first, so that each
    // older one overlaps its right neighbour's first pixel, then the craft,
    // the blocks over it, the labels and the hidden holders.
    core::ManualClock clock;
    testing_support::ScriptedHost host;
    const core::SkarForm form(clock, host);
    std::vector<std::string> expected;
    for (int n = 23; n >= 1; --n)
        expected.push_back("shp" + std::to_string(n));
    for (const char* name : {"imgSkar", "lblScore", "shpBlock1", "shpBlock2", "lblBest", "lblEver",
                             "img2", "img1", "img0", "img3", "imgB0", "imgB1", "imgB2", "imgB3",
                             "imgD", "imgD2", "imgD1", "imgD0", "imgD3"})
        expected.emplace_back(name);
    EXPECT_EQ(expected, namesOf(form.controls()));
}

TEST(PaintingOrder, Game2PaintsTheCraftOverTheBlocksAndItsOwnPartsOverTheCraft) {
    // shp1 first, then the blocks, block 2 under block 1, the craft over
    // them; the base, ladder and soldiers over the craft, the cutters' label
    // last of all.
    core::ManualClock clock;
    testing_support::ScriptedHost host;
    const core::SkarForm game1(clock, host);
    const core::Skar2Form form(clock, host, game1, ".");
    std::vector<std::string> expected;
    for (int n = 1; n <= 23; ++n)
        expected.push_back("shp" + std::to_string(n));
    for (const char* name :
         {"shpBlock2", "shpBlock1", "imgSkar", "lblScore", "lblBest",  "img2",    "img1",
          "img0",      "img3",      "imgB0",   "lblEver",  "imgB1",    "imgB2",   "imgB3",
          "imgD",      "imgD2",     "imgD1",   "imgD0",    "imgD3",    "imgBase", "imgLad",
          "imgS",      "imgSC",     "lblSold", "lblDist",  "lblSSkar", "lblGR",   "lblWC"})
        expected.emplace_back(name);
    EXPECT_EQ(expected, namesOf(form.controls()));
}
