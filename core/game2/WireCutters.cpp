// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/game2/WireCutters.h"

#include "core/CaveForm.h"
#include "core/Collision.h"

namespace core::game2 {

namespace {

// Vertical ticks before the cutters are ready again after a cut of each block.
constexpr std::int32_t Block1Countdown = 150;
constexpr std::int32_t Block2Countdown = 300;

} // namespace

// Keeps plain pointers to the caller's blocks, so both must outlive this object. The other methods
// that touch the label or the blocks need this to have run first.
void WireCutters::make(Controls& form, Shape& block1, Shape& block2) {
    lblWC = &form.addLabel("lblWC", 451, 329, "Wire Cutters: Enabled", Maroon);
    lblWC->setFont({Font::Face::Form, 0, true});
    lblWC->setSwallowsMouse(true);
    lblWC->hide();
    shpBlock1 = &block1;
    shpBlock2 = &block2;
}

void WireCutters::Unfit() {
    lblWC->hide();
    cuttersFitted = false;
}

// An answer other than Yes changes nothing, so Unfit has to come first to clear an earlier
// fitting.
void WireCutters::OfferCutters(Host& host) {
    if (host.ask(Question::Cutters) == Answer::Yes) {
        cuttersFitted = true;
        lblWC->show();
    }
}

void WireCutters::ResetCutters() {
    shpBlock1->setBrush(BrushStyle::Cross, Grey);
    shpBlock2->setBrush(BrushStyle::Cross, Grey);
    cuttersActive = false;
    cuttersResetting = false;
    lblWC->setCaption("Wire Cutters: Enabled");
}

// Refused from a cut until the countdown ends or a new run starts.
void WireCutters::Engage() {
    if (cuttersFitted && !cuttersResetting) {
        cuttersActive = true;
        lblWC->setCaption("Wire Cutters: Active");
    }
}

void WireCutters::BlockReEntry() {
    for (Shape* block : {shpBlock1, shpBlock2}) {
        if (block->x() == CaveForm::BlockEntry) {
            block->setBrush(BrushStyle::Cross, Grey);
            // Either block's entry ends the engagement, not just the cut one's. Until then the
            // craft stays immune, so it can finish passing through the block it cut.
            if (cuttersResetting)
                cuttersActive = false;
        }
    }
}

void WireCutters::CutTouchedBlock(const Picture& craft) {
    if (BHit(craft, *shpBlock1))
        Cut(*shpBlock1, Block1Countdown);
    else if (BHit(craft, *shpBlock2))
        Cut(*shpBlock2, Block2Countdown);
}

// Runs again in each flying tick that still finds the craft touching the block, so the countdown
// restarts until contact ends. With 150 set, the same tick's CutterCountdown leaves 149.
void WireCutters::Cut(Shape& block, std::int32_t countdown) {
    block.setBrush(BrushStyle::Clear, block.brushColor());
    cuttersResetting = true;
    cutterCountdown = countdown;
    lblWC->setCaption("Wire Cutters: Resetting");
}

void WireCutters::CutterCountdown() {
    if (cuttersResetting)
        --cutterCountdown;
    if (cutterCountdown == 0 && !cuttersActive) {
        cuttersResetting = false;
        lblWC->setCaption("Wire Cutters: Enabled");
    }
}

std::int32_t WireCutters::charge(std::int32_t score) const {
    // Divides before multiplying, which drops the remainder and cannot overflow: 1003 gives 250 *
    // 3 = 750.
    return cuttersFitted ? (score / 4) * 3 : score;
}

void WireCutters::visitFields(FieldVisitor& visitor) {
    visitor.field("cuttersFitted", cuttersFitted);
    visitor.field("cuttersActive", cuttersActive);
    visitor.field("cuttersResetting", cuttersResetting);
    visitor.field("cutterCountdown", cutterCountdown);
}

} // namespace core::game2
