// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/CaveForm.h"

#include "common/NumberText.h"
#include "core/Collision.h"
#include "core/Draw.h"
#include "core/Moves.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace core {

namespace {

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

std::string counterCaption(const char* text, std::int32_t value) {
    return text + common::IntToText(value);
}

// The craft's place at the start of a run; its left and width never change.
constexpr int CraftLeft = 16, CraftTop = 72, CraftWidth = 65, CraftHeight = 35;
// The craft's height during the explosion, 10 more than in flight.
constexpr int FireballHeight = 45;

// The hidden holders of the craft's frames, in creation order, below the play
// field: the set they belong to and their place in it, the art they show and
// their place.
enum class Set { Rotor, Falling, Fireball, Wreck };
struct FrameHolder {
    Set set;
    int n;
    Art art;
    int left, top;
};
constexpr FrameHolder Holders[] = {
    {Set::Rotor, 2, Art::Img2, 144, 240},     {Set::Rotor, 1, Art::Img1, 80, 240},
    {Set::Rotor, 0, Art::Img0, 16, 240},      {Set::Rotor, 3, Art::Img3, 208, 240},
    {Set::Fireball, 0, Art::ImgB0, 336, 240}, {Set::Fireball, 1, Art::ImgB1, 400, 240},
    {Set::Fireball, 2, Art::ImgB2, 336, 288}, {Set::Fireball, 3, Art::ImgB3, 400, 288},
    {Set::Wreck, 0, Art::ImgD, 272, 240},     {Set::Falling, 2, Art::ImgD2, 144, 272},
    {Set::Falling, 1, Art::ImgD1, 80, 272},   {Set::Falling, 0, Art::Img0, 16, 272},
    {Set::Falling, 3, Art::ImgD3, 208, 272},
};
static_assert(std::size(Holders) == 13);

std::string holderName(const FrameHolder& h) {
    switch (h.set) {
    case Set::Rotor:
        return "img" + std::to_string(h.n);
    case Set::Falling:
        return "imgD" + std::to_string(h.n);
    case Set::Fireball:
        return "imgB" + std::to_string(h.n);
    case Set::Wreck:
        break;
    }
    return "imgD";
}

} // namespace

CaveForm::CaveForm(Clock& clock, Host& host, int scoreLeft)
    : tmrV(clock, 100), tmrH(clock, 100), host_(host), scoreLeft_(scoreLeft) {
    tmrV.onTimer = [this] {
        tmrVTimer();
        host_.changed();
    };
    tmrH.onTimer = [this] {
        tmrHTimer();
        host_.changed();
    };
}

void CaveForm::makeColumns(bool newestFirst) {
    for (int k = 1; k <= Columns; ++k) {
        const int n = newestFirst ? Columns + 1 - k : k;
        columns_[n] = &controls_.addShape("shp" + std::to_string(n), Pitch * (n - 1), 25, 31, 200,
                                          BrushStyle::Solid, Black);
    }
}

void CaveForm::makeCraft() {
    imgSkar = &controls_.addPicture("imgSkar", CraftLeft, CraftTop, CraftWidth, CraftHeight);
}

Shape& CaveForm::makeBlock(int n) {
    Shape& block = controls_.addShape("shpBlock" + std::to_string(n), n == 1 ? 380 : 430, 90, 33,
                                      65, BrushStyle::Cross, Grey, Grey);
    (n == 1 ? shpBlock1 : shpBlock2) = &block;
    return block;
}

Label& CaveForm::makeScoreLabel(const char* name, int top, std::string caption) {
    return controls_.addLabel(name, scoreLeft_, top, std::move(caption), Lime);
}

void CaveForm::makeFrameHolders(int first, int last) {
    for (int k = first; k < last; ++k) {
        const FrameHolder& h = Holders[k];
        const int height = h.set == Set::Fireball ? FireballHeight : CraftHeight;
        Picture& holder = controls_.addPicture(holderName(h), h.left, h.top, CraftWidth, height);
        holder.hide();
        frameSlot(k) = &holder;
    }
}

void CaveForm::loadFrames() {
    for (int k = 0; k < FrameHolders; ++k)
        frameSlot(k)->setArt(Holders[k].art);
    imgSkar->assign(*rotor_[0]);
}

Picture*& CaveForm::frameSlot(int holder) {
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

void CaveForm::copyFramesFrom(const CaveForm& owner) {
    const Picture& level = *owner.rotor_[0];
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

void CaveForm::ResetCave(int block2Left) {
    // tmrH first: at an instant where both are due, the timer started first is
    // served first, so the run's first scroll moves block 1 off its parked
    // place (left 0, across the craft) before the first vertical tick tests it.
    tmrH.setEnabled(true);
    tmrV.setEnabled(true);
    vSpeed = 5;
    buttonUp = true;
    alive = true;
    // r in 0 ... 8; rising from 5.
    caveRising = draw(host_.timeOfDay(), 9) >= 5;
    setLeft(*shpBlock1, 0);
    setLeft(*shpBlock2, block2Left);
    shpBlock1->hide();
    shpBlock2->hide();
    for (int n = 1; n <= Columns; ++n)
        setTop(column(n), 25);
    setTop(*imgSkar, CraftTop);
    setHeight(*imgSkar, CraftHeight);
    imgSkar->assign(*rotor_[0]);
    lblScore->setCaption("Score: 0");
    score = 0;
    frame = 0;
}

void CaveForm::EndGame() {
    tmrH.setInterval(200); // restarts its count: the next scroll is 200 ms away
    alive = false;
    frame = 0;
    // Game 2's scroll, stopped at the base, would never run the crash to its
    // end; in flight the timer runs already and this changes nothing.
    tmrH.setEnabled(true);
}

void CaveForm::ShowStoredBest() {
    storedBest = host_.readBest();
    lblEver->setCaption(counterCaption(EverText, storedBest));
}

void CaveForm::ClimbOrSink(bool sink) {
    vSpeed = std::clamp(vSpeed + (sink ? 5 : -4), -9, 12);
    setTop(*imgSkar, imgSkar->y() + vSpeed);
}

bool CaveForm::hitsCave() const {
    return Hit(*imgSkar, column(1)) || Hit(*imgSkar, column(2)) || Hit(*imgSkar, column(3));
}

bool CaveForm::hitsBlock() const {
    return BHit(*imgSkar, *shpBlock1) || BHit(*imgSkar, *shpBlock2);
}

bool CaveForm::restsOnGround() const {
    return EHit(*imgSkar, column(1)) || EHit(*imgSkar, column(2)) || EHit(*imgSkar, column(3)) ||
           BVHit(*imgSkar, *shpBlock1) || BVHit(*imgSkar, *shpBlock2);
}

void CaveForm::ComeToRest() {
    tmrV.setEnabled(false);
    frame = -1;
    setTop(*imgSkar, imgSkar->y() - 5);
}

void CaveForm::ShowBlocks() {
    shpBlock1->show();
    if (shpBlock2->x() <= BlockEntry)
        shpBlock2->show();
}

int CaveForm::DrawStep(int divisor) {
    // n in 0 ... 999,999,998.
    const int n = draw(host_.timeOfDay(), 999'999'999);
    return (n % 100) / divisor;
}

void CaveForm::ShiftCave() {
    for (int k = 1; k < Columns; ++k)
        setTop(column(k), column(k + 1).y());
}

void CaveForm::DriftCave(int step) {
    Shape& newest = column(Columns);
    if (step >= 7 && step <= 9)
        caveRising = !caveRising;
    if (newest.y() <= 10)
        caveRising = false;
    if (newest.y() >= 150)
        caveRising = true;
    setTop(newest, caveRising ? newest.y() - step : newest.y() + step);
}

void CaveForm::BlockHeights(int step) {
    for (Shape* block : {shpBlock1, shpBlock2}) {
        if (block->x() == BlockEntry)
            setTop(*block, 14 * step);
    }
}

void CaveForm::MoveBlocks() {
    for (Shape* block : {shpBlock1, shpBlock2})
        setLeft(*block, block->x() - Pitch);
}

void CaveForm::ShowScoreAndFrame() {
    lblScore->setCaption("Score: " + common::IntToText(score));
    if (captionNumber(*lblBest, BestFrom) < score)
        lblBest->setCaption(counterCaption(BestText, score));
    if (captionNumber(*lblEver, EverFrom) < score)
        lblEver->setCaption(counterCaption(EverText, score));

    frame = frame >= 0 && frame <= 2 ? frame + 1 : 0;
    imgSkar->assign(alive ? *rotor_[frame] : *falling_[frame]);
}

void CaveForm::CrashEnd() {
    setHeight(*imgSkar, FireballHeight);
    ++frame;
    if (frame < 4) {
        imgSkar->assign(*fireball_[frame]);
        return;
    }
    imgSkar->assign(*wreck_);
    setHeight(*imgSkar, CraftHeight);
    tmrH.setEnabled(false);
    tmrH.setInterval(100);

    if (host_.ask(Question::EndOfRun) == Answer::Retry) {
        Reset();
        return;
    }
    // A failed write has been reported by now; the player goes home anyway.
    SaveBest();
    host_.leave();
}

void CaveForm::SaveBest() {
    const std::int32_t best = captionNumber(*lblEver, EverFromAtSave);
    if (best > storedBest)
        host_.saveBest(best);
}

void CaveForm::FormMouseDown(MouseButton button) {
    if (button == MouseButton::Left)
        buttonUp = false;
}

void CaveForm::FormMouseUp(MouseButton button) {
    if (button == MouseButton::Left)
        buttonUp = true;
}

void CaveForm::visitFields(FieldVisitor& visitor) {
    visitor.field("buttonUp", buttonUp);
    visitor.field("alive", alive);
    visitor.field("vSpeed", vSpeed);
    visitor.field("caveRising", caveRising);
    visitor.field("score", score);
    visitor.field("storedBest", storedBest);
    visitor.field("frame", frame);
}

void CaveForm::StartRun() {
    Reset();
    host_.changed();
}

std::int32_t captionNumber(const Label& label, int from) {
    const std::string& caption = label.caption();
    const std::size_t start = std::min(caption.size(), static_cast<std::size_t>(from - 1));
    std::int32_t value = 0;
    if (!common::TryParseInt32(std::string_view(caption).substr(start), value))
        return 0;
    return value;
}

} // namespace core
