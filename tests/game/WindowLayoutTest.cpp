// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StartUp.h"
#include "core/CaveForm.h"
#include "game/CaveView.h"
#include "game1/uSkar.h"
#include "game2/uSkar2.h"
#include "support/AppFixture.h"

#include <QRect>
#include <QStringList>
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

namespace {

// Every window as at start-up, before any is shown.
class GameWindowsTest : public testing_support::AppFixture {};

// The form's controls in their painting order, back to front.
QStringList childOrder(const game::CaveView& window) {
    QStringList names;
    for (const core::Control* control : window.core().controls().inOrder())
        names << QString::fromStdString(control->name());
    return names;
}

QStringList columns(bool newestFirst) {
    QStringList names;
    for (int k = 1; k <= 23; ++k)
        names << QStringLiteral("shp%1").arg(newestFirst ? 24 - k : k);
    return names;
}

const QStringList Holders{"img2",  "img1", "img0",  "img3",  "imgB0", "imgB1", "imgB2",
                          "imgB3", "imgD", "imgD2", "imgD1", "imgD0", "imgD3"};

struct Place {
    std::string name;
    QRect rect; // an empty size: a label that sizes itself, only its place is fixed
};

void expectPlaces(const game::CaveView& window, const std::vector<Place>& places) {
    const core::Controls& controls = window.core().controls();
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        const core::Control* control = controls.label(p.name);
        if (!control)
            control = controls.shape(p.name);
        if (!control)
            control = controls.picture(p.name);
        ASSERT_NE(nullptr, control);
        EXPECT_EQ(p.rect.topLeft(), QPoint(control->x(), control->y()));
        if (!p.rect.isEmpty()) {
            const auto& sized = static_cast<const core::Sized&>(*control);
            EXPECT_EQ(p.rect.size(), QSize(sized.width(), sized.height()));
        }
    }
}

QRect at(int left, int top) {
    return QRect(QPoint(left, top), QSize());
}

// The places both games share at creation: the columns, the blocks, the
// craft and the frame holders.
std::vector<Place> cavePlaces() {
    std::vector<Place> places;
    for (int n = 1; n <= 23; ++n)
        places.push_back({"shp" + std::to_string(n), QRect(30 * (n - 1), 25, 31, 200)});
    places.insert(places.end(), {{"shpBlock1", QRect(380, 90, 33, 65)},
                                 {"shpBlock2", QRect(430, 90, 33, 65)},
                                 {"imgSkar", QRect(16, 72, 65, 35)},
                                 {"img2", QRect(144, 240, 65, 35)},
                                 {"img1", QRect(80, 240, 65, 35)},
                                 {"img0", QRect(16, 240, 65, 35)},
                                 {"img3", QRect(208, 240, 65, 35)},
                                 {"imgB0", QRect(336, 240, 65, 45)},
                                 {"imgB1", QRect(400, 240, 65, 45)},
                                 {"imgB2", QRect(336, 288, 65, 45)},
                                 {"imgB3", QRect(400, 288, 65, 45)},
                                 {"imgD", QRect(272, 240, 65, 35)},
                                 {"imgD2", QRect(144, 272, 65, 35)},
                                 {"imgD1", QRect(80, 272, 65, 35)},
                                 {"imgD0", QRect(16, 272, 65, 35)},
                                 {"imgD3", QRect(208, 272, 65, 35)}});
    return places;
}

} // namespace

TEST_F(GameWindowsTest, Game1PaintsTheBlocksOverTheCraftAndItsScoreLabelsStandAt596) {
    // Creation order is painting order: the columns newest first, the craft,
    // then the blocks over it; the three labels at left 596.
    const QStringList order = columns(true) + QStringList{"imgSkar",   "lblScore", "shpBlock1",
                                                          "shpBlock2", "lblBest",  "lblEver"} +
                              Holders;
    EXPECT_EQ(order, childOrder(windows->game1()));
    expectPlaces(windows->game1(), cavePlaces());
    expectPlaces(
        windows->game1(),
        {{"lblScore", at(596, 298)}, {"lblBest", at(596, 314)}, {"lblEver", at(596, 330)}});
}

TEST_F(GameWindowsTest, Game2PaintsTheCraftOverTheBlocksAndTheSoldiersOverTheCraft) {
    // Creation order is painting order: the blocks under the craft, the base,
    // the ladder and both soldiers over it; the six score labels at left 588.
    const QStringList order =
        columns(false) + QStringList{"shpBlock2", "shpBlock1", "imgSkar", "lblScore", "lblBest"} +
        Holders.mid(0, 5) + QStringList{"lblEver"} + Holders.mid(5) +
        QStringList{"imgBase", "imgLad",   "imgS",  "imgSC", "lblSold",
                    "lblDist", "lblSSkar", "lblGR", "lblWC"};
    EXPECT_EQ(order, childOrder(windows->game2()));
    expectPlaces(windows->game2(), cavePlaces());
    expectPlaces(windows->game2(), {{"lblScore", at(588, 298)},
                                    {"lblBest", at(588, 314)},
                                    {"lblEver", at(588, 330)},
                                    {"lblSold", at(588, 266)},
                                    {"lblDist", at(588, 282)},
                                    {"lblSSkar", at(588, 250)},
                                    {"imgBase", QRect(480, 104, 150, 47)},
                                    {"imgLad", QRect(46, 95, 18, 5)},
                                    {"imgS", QRect(300, 148, 25, 35)},
                                    {"imgSC", QRect(226, 136, 25, 35)},
                                    {"lblGR", at(200, 96)},
                                    {"lblWC", at(451, 329)}});
}

TEST_F(GameWindowsTest, TheScoreLabelsWriteInTheWindowsElevenPixelSansSerif) {
    // The labels take the window's font, the 8-point "MS Sans Serif" the
    // layout was made for; a larger one would run off the window's right edge.
    const std::vector<std::pair<const game::CaveView*, std::vector<std::string>>> labelsOf{
        {&windows->game1(), {"lblScore", "lblBest", "lblEver"}},
        {&windows->game2(), {"lblScore", "lblBest", "lblEver", "lblSold", "lblDist", "lblSSkar"}}};
    for (const auto& [window, labels] : labelsOf) {
        EXPECT_EQ("MS Sans Serif", window->font().family());
        EXPECT_EQ(11, window->font().pixelSize());
        EXPECT_FALSE(window->font().bold());
        for (const std::string& name : labels) {
            SCOPED_TRACE(window->objectName().toStdString() + " " + name);
            const core::Label* label = window->core().label(name);
            ASSERT_NE(nullptr, label);
            EXPECT_EQ(core::Font{}, label->font()) << "the window's own font";
        }
    }
}

TEST_F(GameWindowsTest, TheGameWindowsHaveAFixedTitledFrameWithoutCloseOrMaximizeButtons) {
    // Both game windows show the caption "Skarrow" in a title bar that offers
    // neither close nor maximize, and cannot be resized from 691 x 349.
    for (const game::CaveView* window : {static_cast<game::CaveView*>(&windows->game1()),
                                         static_cast<game::CaveView*>(&windows->game2())}) {
        SCOPED_TRACE(window->objectName().toStdString());
        const Qt::WindowFlags flags = window->windowFlags();
        EXPECT_TRUE(flags.testFlag(Qt::Window));
        EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowSystemMenuHint));
        EXPECT_FALSE(flags.testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ("Skarrow", window->windowTitle());
        EXPECT_EQ(QSize(691, 349), window->minimumSize());
        EXPECT_EQ(QSize(691, 349), window->maximumSize());
    }
}
