#include "Game1Fixture.h"

#include "app/uWelcome.h"
#include "game1/uSkar.h"
#include "store/Codecs.h"
#include "store/ScoreFile.h"
#include "store/StoreConstants.h"
#include "support/WindowAccess.h"

#include <QTest>

Game1Test::Game1Test() : GameFixture(User, Pass) {}

void Game1Test::seedAccount(std::int32_t best) {
    GameFixture::seedAccount("Score1", best);
}

void Game1Test::openGame1() {
    seedNewAccount();
    testing_support::readyRoom().sbG1()->click();
    ASSERT_EQ(std::vector<std::string>{"fmSkar"}, visibleWindows());
}

std::int32_t Game1Test::savedBest() const {
    return storedBest("Score1", store::Score1Mask);
}

int Game1Test::ticksToCrash(int limit) {
    for (int n = 1; n <= limit; ++n) {
        ticks();
        if (!game().alive())
            return n;
    }
    ADD_FAILURE() << "no crash within " << limit << " ticks";
    return limit;
}

void Game1Test::ticksToRest(int limit) {
    for (int n = 1; n <= limit && game().tmrV().enabled(); ++n)
        ticks();
    EXPECT_FALSE(game().tmrV().enabled()) << "the craft never came to rest";
}

void Game1Test::steadyTick(int level) {
    if (game().imgSkar()->y() > level)
        press();
    else
        release();
    ticks();
}

void Game1Test::pushStep(int step) {
    random.push(7 * step);
}

testing_support::CaveAccess Game1Test::game() {
    return testing_support::CaveAccess(*fmSkar);
}

ui::Shape& Game1Test::column(int n) {
    return *fmSkar->shape(QStringLiteral("shp%1").arg(n));
}

ui::Picture& Game1Test::holder(const QString& name) {
    return *fmSkar->picture(name);
}

bool Game1Test::craftShows(const QString& name) {
    return game().imgSkar()->samePicture(holder(name));
}

void Game1Test::press() {
    if (!held_)
        QTest::mousePress(fmSkar, Qt::LeftButton);
    held_ = true;
}

void Game1Test::release() {
    if (held_)
        QTest::mouseRelease(fmSkar, Qt::LeftButton);
    held_ = false;
}
