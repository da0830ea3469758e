#include "uSkar2.h"

#include "game1/Collision.h"
#include "game1/Play.h"
#include "game1/uSkar.h"
#include "store/Codecs.h"
#include "store/Session.h"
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

const QColor Grey(128, 128, 128);
const QColor Lime(0, 255, 0);
const QColor Blue(0, 0, 255);
const QColor Maroon(128, 0, 0);

const QString CutterOffer = QStringLiteral(
    "Would you like wire cutters fitted?\r\n\r\nCost: 25% of Score\r\n\r\nWire cutters can be "
    "used once every\r\n15 seconds, and will cut through\r\nthe next block.\r\n\r\nPress space "
    "to engage");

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

ui::Picture* hiddenHolder(QWidget* parent, const char* name, int left, int top, int height) {
    auto* holder = new ui::Picture(parent, QString::fromLatin1(name), QRect(left, top, 65, height));
    holder->hide();
    return holder;
}

} // namespace

TfmSkar2::TfmSkar2(store::Session& session, TfmSkar& game1, ui::Picture& readyRoomLogo)
    : ui::Form(ui::Frame::Fixed, QStringLiteral("Skarrow"), QSize(691, 349), Grey),
      session_(session) {
    setObjectName(QStringLiteral("fmSkar2"));
    setFont(ui::defaultFont());
    setFocusPolicy(Qt::StrongFocus);
    for (int n = 1; n <= 23; ++n)
        new ui::Shape(this, QStringLiteral("shp%1").arg(n), QRect(30 * (n - 1), 25, 31, 200),
                      ui::BrushStyle::Solid, Qt::black);
    shpBlock2 = new ui::Shape(this, QStringLiteral("shpBlock2"), QRect(430, 90, 33, 65),
                              ui::BrushStyle::Cross, Grey, Grey);
    shpBlock1 = new ui::Shape(this, QStringLiteral("shpBlock1"), QRect(380, 90, 33, 65),
                              ui::BrushStyle::Cross, Grey, Grey);
    imgSkar = new ui::Picture(this, QStringLiteral("imgSkar"), QRect(16, 72, 65, 35));
    lblScore = new ui::Label(this, QStringLiteral("lblScore"), QPoint(588, 298),
                             QStringLiteral("Score: 0"), Lime);
    lblBest = new ui::Label(this, QStringLiteral("lblBest"), QPoint(588, 314),
                            QStringLiteral("Best: 0"), Lime);
    hiddenHolder(this, "img2", 144, 240, 35);
    hiddenHolder(this, "img1", 80, 240, 35);
    hiddenHolder(this, "img0", 16, 240, 35);
    hiddenHolder(this, "img3", 208, 240, 35);
    hiddenHolder(this, "imgB0", 336, 240, 45);
    lblEver = new ui::Label(this, QStringLiteral("lblEver"), QPoint(588, 330),
                            QStringLiteral("Best Ever: 0"), Lime);
    hiddenHolder(this, "imgB1", 400, 240, 45);
    hiddenHolder(this, "imgB2", 336, 288, 45);
    hiddenHolder(this, "imgB3", 400, 288, 45);
    hiddenHolder(this, "imgD", 272, 240, 35);
    hiddenHolder(this, "imgD2", 144, 272, 35);
    hiddenHolder(this, "imgD1", 80, 272, 35);
    hiddenHolder(this, "imgD0", 16, 272, 35);
    hiddenHolder(this, "imgD3", 208, 272, 35);
    imgBase = new ui::Picture(this, QStringLiteral("imgBase"), QRect(480, 104, 150, 47));
    imgBase->setImage(ui::loadPicture(QStringLiteral(":/art/base.bmp")));
    imgBase->hide();
    imgLad = new ui::Picture(this, QStringLiteral("imgLad"), QRect(46, 95, 18, 5));
    imgLad->setImage(ui::loadPicture(QStringLiteral(":/art/lad.bmp")));
    imgS = new ui::Picture(this, QStringLiteral("imgS"), QRect(300, 148, 25, 35));
    imgS->setImage(ui::loadPicture(QStringLiteral(":/art/s.bmp")));
    imgSC = new ui::Picture(this, QStringLiteral("imgSC"), QRect(226, 136, 25, 35));
    imgSC->setImage(ui::loadPicture(QStringLiteral(":/art/sc.bmp")));
    imgSC->hide();
    lblSold = new ui::Label(this, QStringLiteral("lblSold"), QPoint(588, 266),
                            QStringLiteral("Soldiers Saved: 0"), Lime);
    lblDist = new ui::Label(this, QStringLiteral("lblDist"), QPoint(588, 282),
                            QStringLiteral("Distance: 0"), Lime);
    lblSSkar = new ui::Label(this, QStringLiteral("lblSSkar"), QPoint(588, 250),
                             QStringLiteral("Soldiers in Hawk: 0"), Lime);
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
    tmrV.onTimer = [this] { tmrVTimer(); };
    tmrH.onTimer = [this] { tmrHTimer(); };
    FormCreate(game1, readyRoomLogo);
    cave_ = game::NamedControls(*this);
}

void TfmSkar2::FormCreate(TfmSkar& game1, ui::Picture& readyRoomLogo) {
    // Seventeen copies, in this order; the Game 1 sources never change after.
    auto from = [&game1](const char* name) -> const ui::Picture& {
        return *game1.picture(QString::fromLatin1(name));
    };
    auto into = [this](const char* name) { return picture(QString::fromLatin1(name)); };
    readyRoomLogo.assign(from("img0"));
    game1.imgSkar->assign(from("img0"));
    game1.picture(QStringLiteral("imgD0"))->assign(from("img0"));
    imgSkar->assign(from("img0"));
    into("img0")->assign(from("img0"));
    into("img1")->assign(from("img1"));
    into("img2")->assign(from("img2"));
    into("img3")->assign(from("img3"));
    into("imgB0")->assign(from("imgB0"));
    into("imgB1")->assign(from("imgB1"));
    into("imgB2")->assign(from("imgB2"));
    into("imgB3")->assign(from("imgB3"));
    into("imgD")->assign(from("imgD"));
    into("imgD0")->assign(from("img0"));
    into("imgD1")->assign(from("imgD1"));
    into("imgD2")->assign(from("imgD2"));
    into("imgD3")->assign(from("imgD3"));
}

ui::Shape* TfmSkar2::shape(const QString& name) const {
    return findChild<ui::Shape*>(name, Qt::FindDirectChildrenOnly);
}

ui::Picture* TfmSkar2::picture(const QString& name) const {
    return findChild<ui::Picture*>(name, Qt::FindDirectChildrenOnly);
}

void TfmSkar2::setLadderHeight(int height) {
    ladderHeight_ = height;
    imgLad->resize(imgLad->width(), std::max(0, height));
}

void TfmSkar2::FormShow() {
    lblWC->hide();
    cuttersFitted = false;
    lblGR->setCaption(QStringLiteral("Get Ready\r\n(Hold down mouse button)"));
    // Qt paints every window double-buffered: nothing to switch on.
    storedBest = game::readStoredBest(session_, "Score2", store::Score2Mask);
    lblEver->setCaption(QStringLiteral("Best Ever: %1").arg(storedBest));
    if (ui::messageBox(this, ui::MsgKind::Confirm, CutterOffer,
                       {ui::MsgButton::Yes, ui::MsgButton::No}) == ui::MsgButton::Yes) {
        cuttersFitted = true;
        lblWC->show();
    }
    Reset();
}

void TfmSkar2::Reset() {
    // The scroll timer starts first so that, both being due together, the
    // run's first scroll moves the parked block 1 off the craft before the
    // first vertical tick tests it.
    tmrH.setEnabled(true);
    tmrV.setEnabled(true);
    vSpeed = 5;
    buttonUp = true;
    alive = true;
    caveRising = game::drawCaveRising();
    game::parkCave(cave_, *shpBlock1, *shpBlock2, 1140, *imgSkar);
    imgLad->move(imgLad->x(), 95);
    lblSSkar->setCaption(QStringLiteral("Soldiers in Hawk: 0"));
    lblSold->setCaption(QStringLiteral("Soldiers Saved: 0"));
    lblDist->setCaption(QStringLiteral("Distance: 0"));
    lblScore->setCaption(QStringLiteral("Score: 0"));
    score = 0;
    frame = 0;
    imgS->move(780, imgS->y());
    imgS->show();
    soldierClimbing = false;
    ladderExtending = true;
    ladderRetracting = false;
    setLadderHeight(5);
    imgLad->show();
    soldiersCarried = 0;
    baseMoving = false;
    caveHeld = false;
    imgBase->hide();
    imgBase->move(300, imgBase->y());
    imgSC->move(200, imgSC->y());
    shpBlock1->setBrush(ui::BrushStyle::Cross, Grey);
    shpBlock2->setBrush(ui::BrushStyle::Cross, Grey);
    cuttersActive = false;
    cuttersResetting = false;
    lblWC->setCaption(QStringLiteral("Wire Cutters: Enabled"));
}

void TfmSkar2::EndGame() {
    tmrH.setInterval(200);
    alive = false;
    frame = 0;
    // Stopped at the base the scroll would never run the crash to its end.
    tmrH.setEnabled(true);
}

void TfmSkar2::tmrVTimer() {
    if (!landed)
        Flight();
    if (ladderExtending) {
        setLadderHeight(ladderHeight_ + 2);
        if (ladderHeight_ == 51)
            ladderExtending = false;
    } else if (ladderRetracting) {
        setLadderHeight(ladderHeight_ - 2);
        if (ladderHeight_ == 5)
            ladderRetracting = false;
    }
    if (!alive) {
        imgLad->move(imgLad->x(), imgLad->y() + 15);
        if (ladderHeight_ > 1)
            setLadderHeight(ladderHeight_ - 10);
        if (imgLad->y() > 225 - ladderHeight_)
            imgLad->hide();
        imgSC->hide();
    }
    if (!tmrH.enabled()) {
        const int passage = cave_.columns[1]->y();
        const int level = imgSkar->y() + 85;
        if (level >= passage + 198 && level <= passage + 203)
            landed = true;
        if (landed && !ladderExtending && !unloading) {
            unloading = true;
            imgSC->move(43, imgLad->y());
            imgSC->show();
        }
    }
    if (unloading)
        Unload();
    if (cuttersResetting)
        --cutterCountdown;
    if (cutterCountdown == 0 && !cuttersActive) {
        cuttersResetting = false;
        lblWC->setCaption(QStringLiteral("Wire Cutters: Enabled"));
    }
}

void TfmSkar2::Flight() {
    ui::Shape& shp1 = *cave_.columns[1];
    ui::Shape& shp2 = *cave_.columns[2];
    ui::Shape& shp3 = *cave_.columns[3];
    bool sink;
    if (tmrH.enabled())
        sink = buttonUp || !alive;
    else // stopped at the base: steer towards the landing height
        sink = imgSkar->y() + 85 < shp1.y() + 200;
    vSpeed = game::nextSpeed(vSpeed, sink);
    imgSkar->move(imgSkar->x(), imgSkar->y() + vSpeed);
    imgLad->move(imgLad->x(), imgLad->y() + vSpeed);

    using game::BHit;
    if (alive &&
        (game::Hit(*imgSkar, shp1) || game::Hit(*imgSkar, shp2) || game::Hit(*imgSkar, shp3) ||
         (!cuttersActive && (BHit(*imgSkar, *shpBlock1) || BHit(*imgSkar, *shpBlock2))))) {
        EndGame();
        return;
    }
    if (alive && cuttersActive && BHit(*imgSkar, *shpBlock1)) {
        Cut(*shpBlock1, 150);
    } else if (alive && cuttersActive && BHit(*imgSkar, *shpBlock2)) {
        Cut(*shpBlock2, 300);
    } else if (!alive && (game::EHit(*imgSkar, shp1) || game::EHit(*imgSkar, shp2) ||
                          game::EHit(*imgSkar, shp3) || game::BVHit(*imgSkar, *shpBlock1) ||
                          game::BVHit(*imgSkar, *shpBlock2))) {
        tmrV.setEnabled(false);
        frame = -1;
        imgSkar->move(imgSkar->x(), imgSkar->y() - 5);
    }
}

void TfmSkar2::Unload() {
    if (unloadTicks < 10) {
        imgSC->move(imgSC->x(), imgSC->y() + 2);
    } else {
        imgSC->hide();
        lblGR->show();
    }
    if (++unloadTicks != 20)
        return;
    unloadTicks = 0;
    landed = false;
    lblGR->hide();
    tmrH.setEnabled(true);
    unloading = false;
    lblSSkar->setCaption(QStringLiteral("Soldiers in Hawk: 0"));
    const long double saved = captionReal(*lblSold, 17) + soldiersCarried;
    lblSold->setCaption(QStringLiteral("Soldiers Saved : ") +
                        QString::fromLatin1(store::RealToText(saved).c_str()));
    soldiersCarried = 0;
    shpBlock1->move(720, shpBlock1->y());
    shpBlock2->move(1080, shpBlock2->y());
}

void TfmSkar2::Cut(ui::Shape& block, std::int32_t countdown) {
    block.setBrush(ui::BrushStyle::Clear, block.brushColor());
    cuttersResetting = true;
    cutterCountdown = countdown;
    lblWC->setCaption(QStringLiteral("Wire Cutters: Resetting"));
}

void TfmSkar2::tmrHTimer() {
    for (ui::Shape* block : {shpBlock1, shpBlock2}) {
        if (block->x() == 720) {
            block->setBrush(ui::BrushStyle::Cross, Grey);
            if (cuttersResetting)
                cuttersActive = false;
        }
    }
    if (!tmrV.enabled()) {
        CrashEnd();
        return;
    }
    shpBlock1->show();
    if (shpBlock2->x() <= 720)
        shpBlock2->show();
    const int step = game::drawStep(8);
    game::shiftCave(cave_);
    if (baseMoving)
        imgBase->move(imgBase->x() - 30, imgBase->y());
    ui::Shape& shp23 = *cave_.columns[Columns];
    if (caveHeld) {
        if (imgBase->x() == 540)
            caveHeld = false;
        if (imgBase->x() == 660)
            imgBase->move(imgBase->x(), shp23.y() + 153);
    } else {
        game::driftCave(shp23, caveRising, step);
    }
    if (imgBase->x() == 0 && alive) {
        tmrH.setEnabled(false);
        unloadTicks = 0;
        ladderExtending = true;
        ladderRetracting = false;
    }
    if (imgBase->x() == -480)
        baseMoving = false;
    for (ui::Shape* block : {shpBlock1, shpBlock2}) {
        if (block->x() == 720)
            block->move(720, step * 14);
    }
    for (QWidget* thing : {static_cast<QWidget*>(shpBlock1), static_cast<QWidget*>(shpBlock2),
                           static_cast<QWidget*>(imgS)})
        thing->move(thing->x() - 30, thing->y());
    for (ui::Shape* block : {shpBlock1, shpBlock2}) {
        if (block->x() == -30 && !baseMoving)
            block->move(780, block->y());
    }
    if (imgS->x() == -30)
        imgS->move(660, imgS->y());
    if (imgS->x() == 660) {
        imgS->move(660, shp23.y() + 165);
        imgS->show();
    }
    if (ladderHeight_ > 5)
        Soldiers();
    if (alive)
        lblDist->setCaption(
            QStringLiteral("Distance: %1").arg(game::captionNumber(*lblDist, 10) + 30));

    const std::int32_t distance = game::captionNumber(*lblDist, 10);
    // Read as a real number and truncated, so that a count written with a
    // fraction still counts its whole soldiers instead of reading as 0.
    const auto saved = static_cast<std::int32_t>(captionReal(*lblSold, 17));
    std::int32_t carried = 0;
    store::TryParseInt32(store::RealToText(soldiersCarried * 200.0L), carried);
    score = distance / 2 + saved * 500 + carried;
    if (cuttersFitted)
        score = (score / 4) * 3;
    game::showScore(score, *lblScore, *lblBest, *lblEver);
    frame = game::nextFrame(frame);
    imgSkar->assign(alive ? *cave_.rotor[frame] : *cave_.falling[frame]);
}

void TfmSkar2::Soldiers() {
    if (game::BHit(*imgSkar, *imgSC)) {
        imgSC->move(200, imgSC->y());
        imgSC->hide();
        soldierClimbing = false;
        soldiersCarried += 0.5;
        lblSSkar->setCaption(
            QStringLiteral("Soldiers in Hawk: ") +
            QString::fromLatin1(store::RealToText(std::trunc(soldiersCarried)).c_str()));
        if (soldiersCarried == 15) {
            ladderRetracting = true;
            caveHeld = true;
            baseMoving = true;
            imgBase->move(960, imgBase->y());
            imgS->move(960, imgS->y());
            imgBase->show();
        }
    }
    if (soldierClimbing) {
        climbOffset -= 3;
        imgSC->move(imgSC->x(), imgLad->y() - climbOffset);
    }
    if (game::BHit(*imgLad, *imgS) && !baseMoving) {
        imgS->hide();
        imgSC->move(43, imgLad->y() - 3);
        imgSC->show();
        climbOffset = imgLad->y() - imgS->y();
        soldierClimbing = true;
    }
}

void TfmSkar2::CrashEnd() {
    imgSkar->resize(imgSkar->width(), 45);
    ++frame;
    if (frame < 4) {
        imgSkar->assign(*cave_.fireball[frame]);
        return;
    }
    imgSkar->assign(*cave_.wreck);
    imgSkar->resize(imgSkar->width(), 35);
    tmrH.setEnabled(false);
    tmrH.setInterval(100);
    if (game::retryOrLeave(session_, *this, *lblEver, storedBest, "Score2", store::Score2Mask))
        Reset();
}

void TfmSkar2::FormKeyUp(int key) {
    if (key == Qt::Key_Space && cuttersFitted && !cuttersResetting) {
        cuttersActive = true;
        lblWC->setCaption(QStringLiteral("Wire Cutters: Active"));
    }
}

void TfmSkar2::FormCloseQuery(bool& canClose) {
    canClose = false;
}

void TfmSkar2::FormMouseDown(Qt::MouseButton button) {
    if (button == Qt::LeftButton)
        buttonUp = false;
}

void TfmSkar2::FormMouseUp(Qt::MouseButton button) {
    if (button == Qt::LeftButton)
        buttonUp = true;
}
