// SPDX-License-Identifier: GPL-3.0-or-later
#include "CoreFixture.h"

namespace testing_support {

CoreFixture::CoreFixture(Game game)
    : game_(game), game1_(std::make_unique<core::SkarForm>(clock, host)) {
    random.setFallback(0);
    if (game == Game::Two)
        game2_ = std::make_unique<core::Skar2Form>(clock, host, *game1_, ".");
}

void CoreFixture::show(bool cutters) {
    if (isGame2()) {
        host.expect(core::Question::Cutters, cutters ? core::Answer::Yes : core::Answer::No,
                    [this] {
                        // The offer comes before the run: neither timer runs behind it.
                        EXPECT_FALSE(game().tmrV().enabled());
                        EXPECT_FALSE(game().tmrH().enabled());
                    });
    }
    form().FormShow();
    ASSERT_TRUE(host.allAsked());
}

core::CaveForm& CoreFixture::form() const {
    if (game2_)
        return *game2_;
    return *game1_;
}

Game2Access CoreFixture::game2() const {
    EXPECT_TRUE(game2_) << "a Game 2 test";
    return Game2Access(*game2_);
}

void CoreFixture::expectDeathBox(core::Answer answer, std::function<void()> whileOpen) {
    host.expect(core::Question::EndOfRun, answer, std::move(whileOpen));
}

void CoreFixture::ticks(int n) {
    for (int i = 0; i < n; ++i)
        clock.advance(100);
}

int CoreFixture::ticksToCrash(int limit) {
    for (int n = 1; n <= limit; ++n) {
        ticks();
        if (!game().alive())
            return n;
    }
    ADD_FAILURE() << "no crash within " << limit << " ticks";
    return limit;
}

void CoreFixture::ticksToRest(int limit) {
    for (int n = 1; n <= limit && game().tmrV().enabled(); ++n)
        ticks();
    EXPECT_FALSE(game().tmrV().enabled()) << "the craft never came to rest";
}

void CoreFixture::playUntilTheBox(int limit) {
    for (int n = 0; n < limit && !host.allAsked(); ++n)
        ticks();
    ASSERT_TRUE(host.allAsked()) << "no end-of-run box";
}

void CoreFixture::steadyTick(int level) {
    if (game().imgSkar()->y() > level)
        press();
    else
        release();
    ticks();
}

void CoreFixture::pushStep(int step) {
    random.push(rules().stepDivisor * step);
}

void CoreFixture::press() {
    form().FormMouseDown(core::MouseButton::Left);
}

void CoreFixture::release() {
    form().FormMouseUp(core::MouseButton::Left);
}

void CoreFixture::spaceUp() {
    form().FormKeyUp(core::Key::Space);
}

core::Shape& CoreFixture::column(int n) const {
    return *form().shape("shp" + std::to_string(n));
}

core::Picture& CoreFixture::holder(const std::string& name) const {
    return *form().picture(name);
}

bool CoreFixture::craftShows(const std::string& name) const {
    return game().imgSkar()->samePicture(holder(name));
}

void CoreFixture::placeCraft(int top) const {
    game().imgSkar()->move(16, top);
    if (game2_)
        game2().imgLad()->move(46, top + 23);
}

void CoreFixture::tickAt(int top) {
    placeCraft(top);
    ticks();
}

void CoreFixture::setColumns(int top) const {
    for (int n = 1; n <= 23; ++n)
        column(n).move(column(n).x(), top);
}

void CoreFixture::expectRunStart(bool rising) {
    const auto g = game2();
    EXPECT_EQ(rising, g.caveRising());

    EXPECT_TRUE(g.tmrV().enabled());
    EXPECT_TRUE(g.tmrH().enabled());
    EXPECT_EQ(100, g.tmrH().interval());
    EXPECT_EQ(5, g.vSpeed());
    EXPECT_TRUE(g.buttonUp());
    EXPECT_TRUE(g.alive());
    EXPECT_EQ(0, g.shpBlock1()->x()) << "their tops stay";
    EXPECT_EQ(1140, g.shpBlock2()->x());
    EXPECT_FALSE(g.shpBlock1()->isVisible());
    EXPECT_FALSE(g.shpBlock2()->isVisible());
    for (int n = 1; n <= 23; ++n)
        EXPECT_EQ(25, column(n).y()) << n;
    EXPECT_EQ((core::Rect{16, 72, 65, 35}), g.imgSkar()->geometry());
    EXPECT_TRUE(craftShows("img0"));
    EXPECT_EQ((core::Rect{46, 95, 18, 5}), g.imgLad()->geometry());
    EXPECT_TRUE(g.imgLad()->isVisible());
    EXPECT_TRUE(g.ladderExtending());
    EXPECT_FALSE(g.ladderRetracting());
    EXPECT_EQ(780, g.imgS()->x());
    EXPECT_TRUE(g.imgS()->isVisible());
    EXPECT_EQ(200, g.imgSC()->x());
    EXPECT_FALSE(g.imgSC()->isVisible());
    EXPECT_EQ(300, g.imgBase()->x());
    EXPECT_FALSE(g.imgBase()->isVisible());
    EXPECT_FALSE(g.baseMoving());
    EXPECT_FALSE(g.caveHeld());
    EXPECT_EQ(0, g.soldiersCarried());
    EXPECT_EQ("Soldiers in Hawk: 0", g.lblSSkar()->caption());
    EXPECT_EQ("Soldiers Saved: 0", g.lblSold()->caption());
    EXPECT_EQ("Distance: 0", g.lblDist()->caption());
    EXPECT_EQ("Score: 0", g.lblScore()->caption());
    EXPECT_EQ(0, g.score());
    EXPECT_EQ(0, g.frame());
    EXPECT_EQ(5, g.ladderHeight());
    EXPECT_FALSE(g.soldierClimbing());
    EXPECT_FALSE(g.cuttersActive());
    EXPECT_FALSE(g.cuttersResetting());
    EXPECT_EQ("Wire Cutters: Enabled", g.lblWC()->caption());
    EXPECT_EQ(core::BrushStyle::Cross, g.shpBlock1()->brushStyle());
    EXPECT_EQ(core::BrushStyle::Cross, g.shpBlock2()->brushStyle());
}

} // namespace testing_support
