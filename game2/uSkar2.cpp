#include "uSkar2.h"

#include "assets/Art.h"
#include "game/Collision.h"
#include "store/Codecs.h"
#include "store/StoreConstants.h"
#include "ui/Dialogs.h"
#include "ui/Fonts.h"
#include "ui/Images.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

TfmSkar2* fmSkar2 = nullptr;

namespace {

namespace art = skarrow::art;

const QColor Grey(128, 128, 128);
const QColor Blue(0, 0, 255);
const QColor Maroon(128, 0, 0);

// Block 2 parked at the start of a run: it runs 11 ticks behind block 1.
constexpr int Block2Parked = 1140;
// A block that leaves on the left comes back here, a pitch beyond the block
// entry, so that a lap takes 27 ticks.
constexpr int BlockReturn = 780;

// The newest column's left: what is placed here stands on shp23's floor.
constexpr int NewestColumnLeft = 660;
// Tops over a column's top that put a 35-high soldier and the 47-high base
// on the floor 200 below it.
constexpr int SoldierOnFloor = 165;
constexpr int BaseOnFloor = 153;
// The standing soldier's start, beyond the right edge.
constexpr int SoldierStart = 780;
// On the ladder the climbing soldier stands at this left; parked at the other
// it cannot touch the craft.
constexpr int SoldierOnLadder = 43;
constexpr int SoldierParked = 200;

// The ladder hangs this far below the craft's top, 5 long at rest, 51 out,
// and grows or shrinks 2 a vertical tick: 23 ticks either way.
constexpr int LadderHang = 23;
constexpr int LadderIn = 5;
constexpr int LadderOut = 51;
constexpr int LadderStep = 2;
// A falling ladder drops this much faster than the craft and is hidden once
// its top passes the floor of the straight passage (225) less its height.
constexpr int LadderDrop = 15;
constexpr int StartFloor = 225;

// The base's way: it comes in with the 15th soldier beyond the right edge,
// the cave shape is released at 540 (fifteen held column values: the five
// columns under the stopped base share one top), the scroll stops at 0 and
// the base is out of play at -480.
constexpr double SoldiersForBase = 15;
constexpr int BaseEntry = 960;
constexpr int CaveReleased = 540;
constexpr int BaseUnderCraft = 0;
constexpr int BaseGone = -480;
constexpr int BaseParked = 300;
// Stopped at the base the craft is steered towards a top 115 below shp1's
// top, its bottom 3 above the base's, and counts as landed from 113 to 118.
constexpr int LandingTop = 115;
constexpr int LandingBandTop = 113;
constexpr int LandingBandBottom = 118;
// Unloading: the soldier climbs down 2 a tick for 10 ticks, the prompt shows
// until the 20th, then the blocks come back 12 scrolls apart.
constexpr int ClimbDownTicks = 10;
constexpr int UnloadTicks = 20;
constexpr int Block2AfterUnloading = 1080;

// Vertical ticks before the cutters are ready again after a cut of each block.
constexpr std::int32_t Block1Countdown = 150;
constexpr std::int32_t Block2Countdown = 300;

const QString CutterOffer = QStringLiteral(
    "Would you like wire cutters fitted?\r\n\r\nCost: 25% of Score\r\n\r\nWire cutters can be "
    "used once every\r\n15 seconds, and will cut through\r\nthe next block.\r\n\r\nPress space "
    "to engage");

void setTop(QWidget& control, int top) {
    control.move(control.x(), top);
}

void setLeft(QWidget& control, int left) {
    control.move(left, control.y());
}

// The number a caption holds from character `from` (counted from 1) on, read
// as a real number with the regional decimal separator and blanks around it;
// 0 when that text is not a number.
long double captionReal(const ui::Label& label, int from) {
    const QByteArray caption = label.caption().mid(from - 1).toLatin1();
    std::int32_t whole = 0;
    if (store::TryParseInt32(std::string_view(caption.constData(), caption.size()), whole))
        return whole; // the usual case, without a look-up of the regional settings
    // The separator is one byte, "." when the regional one is not.
    const char separator = store::SystemDecimalSeparator().front();
    std::string text;
    for (const char c : caption)
        text += c == separator ? '.' : c;
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    if (first == std::string::npos)
        return 0;
    double value = 0;
    const char* end = text.data() + last + 1;
    const auto [stop, error] = std::from_chars(text.data() + first, end, value);
    if (error != std::errc() || stop != end)
        return 0;
    return value;
}

QString realText(long double value) {
    return QString::fromLatin1(store::RealToText(value).c_str());
}

ui::Picture* ownPicture(QWidget* parent, const char* name, QRect place, const char* file) {
    auto* picture = new ui::Picture(parent, QString::fromLatin1(name), place);
    picture->setImage(ui::loadPicture(QString::fromLatin1(file)));
    return picture;
}

} // namespace

TfmSkar2::TfmSkar2(store::Session& session, game::CaveWindow& game1, ui::Picture& readyRoomLogo)
    : CaveWindow(session, QStringLiteral("fmSkar2"), {"Score2", store::Score2Mask}, 588) {
    setFocusPolicy(Qt::StrongFocus);
    // Creation order is painting order: the craft over the blocks, the base,
    // ladder and soldiers over the craft.
    makeColumns(false);
    makeBlock(2);
    makeBlock(1);
    makeCraft();
    lblScore = makeScoreLabel("lblScore", 298, QStringLiteral("Score: 0"));
    lblBest = makeScoreLabel("lblBest", 314, QStringLiteral("Best: 0"));
    makeFrameHolders(0, 5, false); // img2, img1, img0, img3, imgB0
    lblEver = makeScoreLabel("lblEver", 330, QStringLiteral("Best Ever: 0"));
    makeFrameHolders(5, FrameHolders, false);
    imgBase = ownPicture(this, "imgBase", QRect(480, 104, 150, 47), art::Base);
    imgBase->hide();
    imgLad = ownPicture(this, "imgLad", QRect(46, 95, 18, LadderIn), art::Lad);
    imgS = ownPicture(this, "imgS", QRect(300, 148, 25, 35), art::S);
    imgSC = ownPicture(this, "imgSC", QRect(226, 136, 25, 35), art::SC);
    imgSC->hide();
    lblSold = makeScoreLabel("lblSold", 266, QStringLiteral("Soldiers Saved: 0"));
    lblDist = makeScoreLabel("lblDist", 282, QStringLiteral("Distance: 0"));
    lblSSkar = makeScoreLabel("lblSSkar", 250, QStringLiteral("Soldiers in Hawk: 0"));
    lblGR = new ui::Label(this, QStringLiteral("lblGR"), QPoint(200, 96),
                          QStringLiteral("(Hold down mouse button)"), Blue);
    QFont courier(QStringLiteral("Courier New"));
    courier.setPixelSize(21);
    courier.setBold(true);
    lblGR->setFont(courier);
    lblGR->setAlignment(Qt::AlignHCenter);
    lblGR->adjustSize();
    lblGR->hide();
    lblWC = new ui::Label(this, QStringLiteral("lblWC"), QPoint(451, 329),
                          QStringLiteral("Wire Cutters: Enabled"), Maroon);
    lblWC->setFont(ui::defaultFont(true));
    lblWC->adjustSize();
    lblWC->setSwallowsMouse(true);
    lblWC->hide();
    FormCreate(game1, readyRoomLogo);
}

void TfmSkar2::FormCreate(game::CaveWindow& game1, ui::Picture& readyRoomLogo) {
    readyRoomLogo.assign(*game1.picture(QStringLiteral("img0")));
    copyFramesFrom(game1);
}

void TfmSkar2::FormShow() {
    lblWC->hide();
    cuttersFitted = false;
    lblGR->setCaption(QStringLiteral("Get Ready\r\n(Hold down mouse button)"));
    ShowStoredBest();
    OfferCutters();
    Reset();
}

void TfmSkar2::Reset() {
    ResetCave(Block2Parked);
    lblSSkar->setCaption(QStringLiteral("Soldiers in Hawk: 0"));
    lblSold->setCaption(QStringLiteral("Soldiers Saved: 0"));
    lblDist->setCaption(QStringLiteral("Distance: 0"));
    ResetLadder();
    ResetSoldiers();
    ResetBase();
    ResetCutters();
}

void TfmSkar2::tmrVTimer() {
    if (!landed)
        Flight();
    LadderLength();
    if (!alive)
        FallingLadder();
    if (!tmrH.enabled())
        Landing();
    if (unloading)
        Unloading();
    CutterCountdown();
}

void TfmSkar2::tmrHTimer() {
    BlockReEntry();
    if (!tmrV.enabled()) {
        CrashEnd();
        return;
    }
    ShowBlocks();
    const int step = DrawStep(8);
    ShiftCave();
    MoveBase();
    HoldOrDriftCave(step);
    StopAtBase();
    BaseOutOfPlay();
    BlockHeights(step);
    MoveBlocks();
    MoveSoldier();
    ReturnBlocks();
    ReturnSoldier();
    if (ladderHeight_ > LadderIn)
        Soldiers();
    if (alive)
        CountDistance();
    ScoreRun();
    ShowScoreAndFrame();
}

// ---------------------------------------------------------------- Flight

void TfmSkar2::Flight() {
    // Stopped at the base the mouse has no say: the craft is steered towards
    // the landing height.
    ClimbOrSink(tmrH.enabled() ? buttonUp || !alive : imgSkar->y() < column(1).y() + LandingTop);
    setTop(*imgLad, imgLad->y() + vSpeed);
    if (!alive) {
        if (restsOnGround())
            ComeToRest();
        return;
    }
    // Engaged cutters make the craft immune to the blocks.
    if (hitsCave() || (!cuttersActive && hitsBlock()))
        EndGame();
    else if (cuttersActive)
        CutTouchedBlock();
}

// ---------------------------------------------------------------- The ladder

void TfmSkar2::ResetLadder() {
    setTop(*imgLad, imgSkar->y() + LadderHang);
    ladderExtending = true;
    ladderRetracting = false;
    setLadderHeight(LadderIn);
    imgLad->show();
}

void TfmSkar2::setLadderHeight(int height) {
    ladderHeight_ = height;
    imgLad->resize(imgLad->width(), std::max(0, height));
}

void TfmSkar2::LadderLength() {
    if (ladderExtending) {
        setLadderHeight(ladderHeight_ + LadderStep);
        if (ladderHeight_ == LadderOut)
            ladderExtending = false;
    } else if (ladderRetracting) {
        setLadderHeight(ladderHeight_ - LadderStep);
        if (ladderHeight_ == LadderIn)
            ladderRetracting = false;
    }
}

void TfmSkar2::FallingLadder() {
    setTop(*imgLad, imgLad->y() + LadderDrop);
    if (ladderHeight_ > 1)
        setLadderHeight(ladderHeight_ - 10);
    if (imgLad->y() > StartFloor - ladderHeight_)
        imgLad->hide();
    imgSC->hide();
}

// ---------------------------------------------------------------- The soldiers

void TfmSkar2::ResetSoldiers() {
    setLeft(*imgS, SoldierStart);
    imgS->show();
    soldierClimbing = false;
    soldiersCarried = 0;
    setLeft(*imgSC, SoldierParked);
}

void TfmSkar2::MoveSoldier() {
    setLeft(*imgS, imgS->x() - Pitch);
}

void TfmSkar2::ReturnSoldier() {
    if (imgS->x() == -Pitch)
        setLeft(*imgS, NewestColumnLeft);
    if (imgS->x() == NewestColumnLeft) {
        setTop(*imgS, column(Columns).y() + SoldierOnFloor);
        imgS->show();
    }
}

// Only while the ladder is out: arrival in the craft, the climb, the pick-up.
void TfmSkar2::Soldiers() {
    if (game::BHit(*imgSkar, *imgSC))
        SoldierArrives();
    if (soldierClimbing)
        Climb();
    if (game::BHit(*imgLad, *imgS) && !baseMoving)
        PickUp();
}

void TfmSkar2::SoldierArrives() {
    setLeft(*imgSC, SoldierParked);
    imgSC->hide();
    soldierClimbing = false;
    soldiersCarried += 0.5;
    lblSSkar->setCaption(QStringLiteral("Soldiers in Hawk: ") +
                         realText(std::trunc(soldiersCarried)));
    if (soldiersCarried == SoldiersForBase)
        CallBase();
}

void TfmSkar2::Climb() {
    climbOffset -= 3;
    setTop(*imgSC, imgLad->y() - climbOffset);
}

void TfmSkar2::PickUp() {
    imgS->hide();
    imgSC->move(SoldierOnLadder, imgLad->y() - 3);
    imgSC->show();
    climbOffset = imgLad->y() - imgS->y();
    soldierClimbing = true;
}

// ---------------------------------------------------------------- The base

void TfmSkar2::ResetBase() {
    baseMoving = false;
    caveHeld = false;
    imgBase->hide();
    setLeft(*imgBase, BaseParked);
}

void TfmSkar2::CallBase() {
    ladderRetracting = true;
    caveHeld = true;
    baseMoving = true;
    setLeft(*imgBase, BaseEntry);
    setLeft(*imgS, BaseEntry);
    imgBase->show();
}

void TfmSkar2::MoveBase() {
    if (baseMoving)
        setLeft(*imgBase, imgBase->x() - Pitch);
}

void TfmSkar2::HoldOrDriftCave(int step) {
    if (!caveHeld) {
        DriftCave(step);
        return;
    }
    // shp23 keeps its top: the cave's profile repeats into a level stretch.
    if (imgBase->x() == CaveReleased)
        caveHeld = false;
    if (imgBase->x() == NewestColumnLeft)
        setTop(*imgBase, column(Columns).y() + BaseOnFloor);
}

void TfmSkar2::StopAtBase() {
    if (imgBase->x() != BaseUnderCraft || !alive)
        return;
    tmrH.setEnabled(false);
    unloadTicks = 0;
    ladderExtending = true;
    ladderRetracting = false;
}

void TfmSkar2::BaseOutOfPlay() {
    if (imgBase->x() == BaseGone)
        baseMoving = false;
}

// While the base is in play a block that has left stays gone; the unloading
// puts both back.
void TfmSkar2::ReturnBlocks() {
    for (ui::Shape* block : {shpBlock1, shpBlock2}) {
        if (block->x() == -Pitch && !baseMoving)
            setLeft(*block, BlockReturn);
    }
}

void TfmSkar2::Landing() {
    const int below = imgSkar->y() - column(1).y();
    if (below >= LandingBandTop && below <= LandingBandBottom)
        landed = true;
    if (landed && !ladderExtending && !unloading) {
        unloading = true;
        imgSC->move(SoldierOnLadder, imgLad->y());
        imgSC->show();
    }
}

void TfmSkar2::Unloading() {
    if (unloadTicks < ClimbDownTicks) {
        setTop(*imgSC, imgSC->y() + 2);
    } else {
        imgSC->hide();
        lblGR->show();
    }
    if (++unloadTicks == UnloadTicks)
        DropOff();
}

void TfmSkar2::DropOff() {
    unloadTicks = 0;
    landed = false;
    lblGR->hide();
    tmrH.setEnabled(true);
    unloading = false;
    lblSSkar->setCaption(QStringLiteral("Soldiers in Hawk: 0"));
    const long double saved = captionReal(*lblSold, 17) + soldiersCarried;
    lblSold->setCaption(QStringLiteral("Soldiers Saved : ") + realText(saved));
    soldiersCarried = 0;
    setLeft(*shpBlock1, BlockEntry);
    setLeft(*shpBlock2, Block2AfterUnloading);
}

// ---------------------------------------------------------------- The wire cutters

void TfmSkar2::OfferCutters() {
    if (ui::messageBox(this, ui::MsgKind::Confirm, CutterOffer,
                       {ui::MsgButton::Yes, ui::MsgButton::No}) == ui::MsgButton::Yes) {
        cuttersFitted = true;
        lblWC->show();
    }
}

void TfmSkar2::ResetCutters() {
    shpBlock1->setBrush(ui::BrushStyle::Cross, Grey);
    shpBlock2->setBrush(ui::BrushStyle::Cross, Grey);
    cuttersActive = false;
    cuttersResetting = false;
    lblWC->setCaption(QStringLiteral("Wire Cutters: Enabled"));
}

// In every scroll tick, the crash end's too: a block back at the entry is
// hatched again, and cutters that have cut are no longer engaged.
void TfmSkar2::BlockReEntry() {
    for (ui::Shape* block : {shpBlock1, shpBlock2}) {
        if (block->x() == BlockEntry) {
            block->setBrush(ui::BrushStyle::Cross, Grey);
            if (cuttersResetting)
                cuttersActive = false;
        }
    }
}

void TfmSkar2::CutTouchedBlock() {
    if (game::BHit(*imgSkar, *shpBlock1))
        Cut(*shpBlock1, Block1Countdown);
    else if (game::BHit(*imgSkar, *shpBlock2))
        Cut(*shpBlock2, Block2Countdown);
}

void TfmSkar2::Cut(ui::Shape& block, std::int32_t countdown) {
    block.setBrush(ui::BrushStyle::Clear, block.brushColor());
    cuttersResetting = true;
    cutterCountdown = countdown;
    lblWC->setCaption(QStringLiteral("Wire Cutters: Resetting"));
}

void TfmSkar2::CutterCountdown() {
    if (cuttersResetting)
        --cutterCountdown;
    if (cutterCountdown == 0 && !cuttersActive) {
        cuttersResetting = false;
        lblWC->setCaption(QStringLiteral("Wire Cutters: Enabled"));
    }
}

void TfmSkar2::FormKeyUp(int key) {
    if (key == Qt::Key_Space && cuttersFitted && !cuttersResetting) {
        cuttersActive = true;
        lblWC->setCaption(QStringLiteral("Wire Cutters: Active"));
    }
}

// ---------------------------------------------------------------- The score

void TfmSkar2::CountDistance() {
    lblDist->setCaption(
        QStringLiteral("Distance: %1").arg(game::captionNumber(*lblDist, 10) + Pitch));
}

void TfmSkar2::ScoreRun() {
    const std::int32_t distance = game::captionNumber(*lblDist, 10);
    // Read as a real number and truncated, so that a count written with a
    // fraction still counts its whole soldiers instead of reading as 0.
    const auto saved = static_cast<std::int32_t>(captionReal(*lblSold, 17));
    std::int32_t carried = 0;
    store::TryParseInt32(store::RealToText(soldiersCarried * 200.0L), carried);
    score = distance / 2 + saved * 500 + carried;
    // The cutters' cost, used or not.
    if (cuttersFitted)
        score = (score / 4) * 3;
}
