// SPDX-License-Identifier: GPL-3.0-or-later
#include "CaveWindow.h"

#include "Collision.h"
#include "Moves.h"
#include "assets/Art.h"
#include "store/Codecs.h"
#include "store/ScoreFile.h"
#include "store/Session.h"
#include "ui/Dialogs.h"
#include "ui/Errors.h"
#include "ui/Fonts.h"
#include "ui/Images.h"
#include "ui/Random.h"

#include <algorithm>
#include <string>

namespace game {

namespace {

namespace art = skarrow::art;

const QColor Grey(128, 128, 128);
const QColor Lime(0, 255, 0);

// Counters kept in captions are read back from a fixed character, counted
// from 1: "Best: " and "Best Ever: " from their first digit in the scroll,
// "Best Ever: " from the blank before it at the save, which the conversion
// skips.
constexpr const char* BestText = "Best: ";
constexpr int BestFrom = 7;
constexpr const char* EverText = "Best Ever: ";
constexpr int EverFrom = 12;
constexpr int EverFromAtSave = 11;
static_assert(BestFrom == std::char_traits<char>::length(BestText) + 1);
static_assert(EverFrom == std::char_traits<char>::length(EverText) + 1);
static_assert(EverFromAtSave == std::char_traits<char>::length(EverText));

QString counterCaption(const char* text, std::int32_t value) {
    return QString::fromLatin1(text) + QString::number(value);
}

// The craft's place at the start of a run; its left and width never change.
constexpr QRect CraftStart(16, 72, 65, 35);
// The craft's height during the explosion, 10 more than in flight.
constexpr int FireballHeight = 45;

// The hidden holders of the craft's frames, in creation order, below the play
// field: the set they belong to and their place in it, the art they load
// (none for the rotor frames and imgD0: they show the craft frames the Ready
// Room already holds) and their place.
enum class Set { Rotor, Falling, Fireball, Wreck };
struct FrameHolder {
    Set set;
    int n;
    const char* file;
    int left, top;
};
constexpr FrameHolder Holders[] = {
    {Set::Rotor, 2, nullptr, 144, 240},       {Set::Rotor, 1, nullptr, 80, 240},
    {Set::Rotor, 0, nullptr, 16, 240},        {Set::Rotor, 3, nullptr, 208, 240},
    {Set::Fireball, 0, art::ImgB0, 336, 240}, {Set::Fireball, 1, art::ImgB1, 400, 240},
    {Set::Fireball, 2, art::ImgB2, 336, 288}, {Set::Fireball, 3, art::ImgB3, 400, 288},
    {Set::Wreck, 0, art::ImgD, 272, 240},     {Set::Falling, 2, art::ImgD2, 144, 272},
    {Set::Falling, 1, art::ImgD1, 80, 272},   {Set::Falling, 0, nullptr, 16, 272},
    {Set::Falling, 3, art::ImgD3, 208, 272},
};
static_assert(std::size(Holders) == 13);

QString holderName(const FrameHolder& h) {
    switch (h.set) {
    case Set::Rotor:
        return QStringLiteral("img%1").arg(h.n);
    case Set::Falling:
        return QStringLiteral("imgD%1").arg(h.n);
    case Set::Fireball:
        return QStringLiteral("imgB%1").arg(h.n);
    case Set::Wreck:
        break;
    }
    return QStringLiteral("imgD");
}

} // namespace

CaveWindow::CaveWindow(store::Session& session, const QString& objectName, BestKey best,
                       int scoreLeft)
    : ui::Form(ui::Frame::Fixed, QStringLiteral("Skarrow"), QSize(691, 349), Grey),
      session_(session), best_(best), scoreLeft_(scoreLeft) {
    setObjectName(objectName);
    setFont(ui::defaultFont());
    tmrV.onTimer = [this] { tmrVTimer(); };
    tmrH.onTimer = [this] { tmrHTimer(); };
}

ui::Shape* CaveWindow::shape(const QString& name) const {
    return findChild<ui::Shape*>(name, Qt::FindDirectChildrenOnly);
}

ui::Picture* CaveWindow::picture(const QString& name) const {
    return findChild<ui::Picture*>(name, Qt::FindDirectChildrenOnly);
}

void CaveWindow::makeColumns(bool newestFirst) {
    for (int k = 1; k <= Columns; ++k) {
        const int n = newestFirst ? Columns + 1 - k : k;
        columns_[n] =
            new ui::Shape(this, QStringLiteral("shp%1").arg(n), QRect(Pitch * (n - 1), 25, 31, 200),
                          ui::BrushStyle::Solid, Qt::black);
    }
}

void CaveWindow::makeCraft() {
    imgSkar = new ui::Picture(this, QStringLiteral("imgSkar"), CraftStart);
}

ui::Shape* CaveWindow::makeBlock(int n) {
    auto* block =
        new ui::Shape(this, QStringLiteral("shpBlock%1").arg(n),
                      QRect(n == 1 ? 380 : 430, 90, 33, 65), ui::BrushStyle::Cross, Grey, Grey);
    (n == 1 ? shpBlock1 : shpBlock2) = block;
    return block;
}

ui::Label* CaveWindow::makeScoreLabel(const char* name, int top, const QString& caption) {
    return new ui::Label(this, QString::fromLatin1(name), QPoint(scoreLeft_, top), caption, Lime);
}

void CaveWindow::makeFrameHolders(int first, int last) {
    for (int k = first; k < last; ++k) {
        const FrameHolder& h = Holders[k];
        const int height = h.set == Set::Fireball ? FireballHeight : CraftStart.height();
        auto* holder = new ui::Picture(this, holderName(h), QRect(h.left, h.top, 65, height));
        holder->hide();
        frameSlot(k) = holder;
    }
}

void CaveWindow::loadFrames(const CraftFrames& craft) {
    for (int k = 0; k < FrameHolders; ++k) {
        const FrameHolder& h = Holders[k];
        if (h.file)
            frameSlot(k)->setImage(ui::loadPicture(QString::fromLatin1(h.file)));
    }
    for (int n = 0; n < 4; ++n)
        rotor_[n]->assign(craft[n]);
    falling_[0]->assign(craft[0]);
    imgSkar->assign(craft[0]);
}

ui::Picture*& CaveWindow::frameSlot(int holder) {
    const FrameHolder& h = Holders[holder];
    switch (h.set) {
    case Set::Rotor:
        return rotor_[h.n];
    case Set::Falling:
        return falling_[h.n];
    case Set::Fireball:
        return fireball_[h.n];
    case Set::Wreck:
        break;
    }
    return wreck_;
}

void CaveWindow::copyFramesFrom(const CaveWindow& owner) {
    // The owner's sources never change after.
    const ui::Picture& level = *owner.rotor_[0];
    imgSkar->assign(level);
    for (int n = 0; n < 4; ++n) {
        rotor_[n]->assign(*owner.rotor_[n]);
        fireball_[n]->assign(*owner.fireball_[n]);
    }
    wreck_->assign(*owner.wreck_);
    falling_[0]->assign(level);
    for (int n = 1; n < 4; ++n)
        falling_[n]->assign(*owner.falling_[n]);
}

void CaveWindow::ResetCave(int block2Left) {
    // tmrH first: at an instant where both are due, the timer started first is
    // served first, so the run's first scroll moves block 1 off its parked
    // place (left 0, across the craft) before the first vertical tick tests it.
    tmrH.setEnabled(true);
    tmrV.setEnabled(true);
    vSpeed = 5;
    buttonUp = true;
    alive = true;
    // r in 0 ... 8; rising from 5.
    caveRising = ui::Random::current().below(9) >= 5;
    shpBlock1->move(0, shpBlock1->y());
    shpBlock2->move(block2Left, shpBlock2->y());
    shpBlock1->hide();
    shpBlock2->hide();
    for (int n = 1; n <= Columns; ++n)
        setTop(column(n), 25);
    setTop(*imgSkar, CraftStart.top());
    setHeight(*imgSkar, CraftStart.height());
    imgSkar->assign(*rotor_[0]);
    lblScore->setCaption(QStringLiteral("Score: 0"));
    score = 0;
    frame = 0;
}

void CaveWindow::EndGame() {
    tmrH.setInterval(200); // restarts its count: the next scroll is 200 ms away
    alive = false;
    frame = 0;
    // Game 2's scroll, stopped at the base, would never run the crash to its
    // end; in flight the timer runs already and this changes nothing.
    tmrH.setEnabled(true);
}

void CaveWindow::ShowStoredBest() {
    // Qt paints every window double-buffered: nothing to switch on.
    storedBest = store::ReadBest(session_, best_.key, best_.mask);
    lblEver->setCaption(counterCaption(EverText, storedBest));
}

void CaveWindow::ClimbOrSink(bool sink) {
    vSpeed = std::clamp(vSpeed + (sink ? 5 : -4), -9, 12);
    setTop(*imgSkar, imgSkar->y() + vSpeed);
}

bool CaveWindow::hitsCave() const {
    return Hit(*imgSkar, column(1)) || Hit(*imgSkar, column(2)) || Hit(*imgSkar, column(3));
}

bool CaveWindow::hitsBlock() const {
    return BHit(*imgSkar, *shpBlock1) || BHit(*imgSkar, *shpBlock2);
}

bool CaveWindow::restsOnGround() const {
    return EHit(*imgSkar, column(1)) || EHit(*imgSkar, column(2)) || EHit(*imgSkar, column(3)) ||
           BVHit(*imgSkar, *shpBlock1) || BVHit(*imgSkar, *shpBlock2);
}

void CaveWindow::ComeToRest() {
    tmrV.setEnabled(false);
    frame = -1;
    setTop(*imgSkar, imgSkar->y() - 5);
}

void CaveWindow::ShowBlocks() {
    shpBlock1->show();
    if (shpBlock2->x() <= BlockEntry)
        shpBlock2->show();
}

int CaveWindow::DrawStep(int divisor) {
    // n in 0 ... 999,999,998.
    const int n = ui::Random::current().below(999'999'999);
    return (n % 100) / divisor;
}

void CaveWindow::ShiftCave() {
    for (int k = 1; k < Columns; ++k)
        setTop(column(k), column(k + 1).y());
}

void CaveWindow::DriftCave(int step) {
    ui::Shape& newest = column(Columns);
    if (step >= 7 && step <= 9)
        caveRising = !caveRising;
    if (newest.y() <= 10)
        caveRising = false;
    if (newest.y() >= 150)
        caveRising = true;
    setTop(newest, caveRising ? newest.y() - step : newest.y() + step);
}

void CaveWindow::BlockHeights(int step) {
    for (ui::Shape* block : {shpBlock1, shpBlock2}) {
        if (block->x() == BlockEntry)
            setTop(*block, 14 * step);
    }
}

void CaveWindow::MoveBlocks() {
    for (ui::Shape* block : {shpBlock1, shpBlock2})
        block->move(block->x() - Pitch, block->y());
}

void CaveWindow::ShowScoreAndFrame() {
    lblScore->setCaption(QStringLiteral("Score: %1").arg(score));
    if (captionNumber(*lblBest, BestFrom) < score)
        lblBest->setCaption(counterCaption(BestText, score));
    if (captionNumber(*lblEver, EverFrom) < score)
        lblEver->setCaption(counterCaption(EverText, score));

    frame = frame >= 0 && frame <= 2 ? frame + 1 : 0;
    imgSkar->assign(alive ? *rotor_[frame] : *falling_[frame]);
}

void CaveWindow::CrashEnd() {
    setHeight(*imgSkar, FireballHeight);
    ++frame;
    if (frame < 4) {
        imgSkar->assign(*fireball_[frame]);
        return;
    }
    imgSkar->assign(*wreck_);
    setHeight(*imgSkar, CraftStart.height());
    tmrH.setEnabled(false);
    tmrH.setInterval(100);

    if (ui::messageBox(this, ui::MsgKind::Information, QStringLiteral("You Died\r\n\r\nHaHa"),
                       {ui::MsgButton::Abort, ui::MsgButton::Retry},
                       ui::MsgButton::Retry) == ui::MsgButton::Retry) {
        Reset();
        return;
    }
    // A failed write has been reported by now; the player goes home anyway.
    SaveBest();
    hide();
    session_.showReadyRoom();
}

void CaveWindow::SaveBest() {
    const std::int32_t best = captionNumber(*lblEver, EverFromAtSave);
    if (best <= storedBest)
        return;
    const std::string user = session_.userName();
    try {
        session_.scores().WriteString(
            user, best_.key,
            store::SealScore(std::min(best, store::MaxSealable), best_.mask, user));
    } catch (const store::WriteError& e) {
        // The same box as any uncaught error, but the player still gets home.
        ui::showUncaughtError(QString::fromLocal8Bit(e.what()));
    }
}

void CaveWindow::FormCloseQuery(bool& canClose) {
    canClose = false;
}

void CaveWindow::FormMouseDown(Qt::MouseButton button) {
    if (button == Qt::LeftButton)
        buttonUp = false;
}

void CaveWindow::FormMouseUp(Qt::MouseButton button) {
    if (button == Qt::LeftButton)
        buttonUp = true;
}

std::int32_t captionNumber(const ui::Label& label, int from) {
    const QByteArray text = label.caption().mid(from - 1).toLatin1();
    std::int32_t value = 0;
    if (!store::TryParseInt32(std::string_view(text.constData(), text.size()), value))
        return 0;
    return value;
}

} // namespace game
