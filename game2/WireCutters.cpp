// SPDX-License-Identifier: GPL-3.0-or-later
#include "WireCutters.h"

#include "game/CaveWindow.h"
#include "game/Collision.h"
#include "ui/Dialogs.h"
#include "ui/Fonts.h"

namespace game2 {

namespace {

const QColor Grey(128, 128, 128);
const QColor Maroon(128, 0, 0);

// Vertical ticks before the cutters are ready again after a cut of each block.
constexpr std::int32_t Block1Countdown = 150;
constexpr std::int32_t Block2Countdown = 300;

const QString CutterOffer = QStringLiteral(
    "Would you like wire cutters fitted?\r\n\r\nCost: 25% of Score\r\n\r\nWire cutters can be "
    "used once every\r\n15 seconds, and will cut through\r\nthe next block.\r\n\r\nPress space "
    "to engage");

} // namespace

void WireCutters::make(QWidget& window, ui::Shape& block1, ui::Shape& block2) {
    lblWC = new ui::Label(&window, QStringLiteral("lblWC"), QPoint(451, 329),
                          QStringLiteral("Wire Cutters: Enabled"), Maroon);
    lblWC->setFont(ui::defaultFont(true));
    lblWC->adjustSize();
    lblWC->setSwallowsMouse(true);
    lblWC->hide();
    // Only the addresses are kept, so both shapes must live as long as this object uses them.
    shpBlock1 = &block1;
    shpBlock2 = &block2;
}

// The countdown and the active and resetting flags stay as they are; ResetCutters() clears the two
// flags.
void WireCutters::Unfit() {
    lblWC->hide();
    cuttersFitted = false;
}

void WireCutters::OfferCutters(QWidget& window) {
    if (ui::messageBox(&window, ui::MsgKind::Confirm, CutterOffer,
                       {ui::MsgButton::Yes, ui::MsgButton::No}) == ui::MsgButton::Yes) {
        cuttersFitted = true;
        lblWC->show();
    }
}

// cuttersFitted is left alone, so cutters once fitted stay fitted through a reset and can be
// engaged at once.
void WireCutters::ResetCutters() {
    shpBlock1->setBrush(ui::BrushStyle::Cross, Grey);
    shpBlock2->setBrush(ui::BrushStyle::Cross, Grey);
    cuttersActive = false;
    cuttersResetting = false;
    lblWC->setCaption(QStringLiteral("Wire Cutters: Enabled"));
}

void WireCutters::Engage() {
    if (cuttersFitted && !cuttersResetting) {
        cuttersActive = true;
        lblWC->setCaption(QStringLiteral("Wire Cutters: Active"));
    }
}

// The test is for equality: a block counts as re-entering only when it stands exactly at
// BlockEntry. cuttersActive outlasts the cut and ends here, when either block comes round; cutters
// engaged but not yet used stay active.
void WireCutters::BlockReEntry() {
    for (ui::Shape* block : {shpBlock1, shpBlock2}) {
        if (block->x() == game::CaveWindow::BlockEntry) {
            block->setBrush(ui::BrushStyle::Cross, Grey);
            if (cuttersResetting)
                cuttersActive = false;
        }
    }
}

// At most one block is cut in a call, the first if the craft touches both. cuttersActive is not
// looked at here, so that test is the caller's.
void WireCutters::CutTouchedBlock(const QWidget& craft) {
    if (game::BHit(craft, *shpBlock1))
        Cut(*shpBlock1, Block1Countdown);
    else if (game::BHit(craft, *shpBlock2))
        Cut(*shpBlock2, Block2Countdown);
}

// A further call for the same block sets the full countdown again, so the wait runs from the last
// call.
void WireCutters::Cut(ui::Shape& block, std::int32_t countdown) {
    block.setBrush(ui::BrushStyle::Clear, block.brushColor());
    cuttersResetting = true;
    cutterCountdown = countdown;
    lblWC->setCaption(QStringLiteral("Wire Cutters: Resetting"));
}

void WireCutters::CutterCountdown() {
    if (cuttersResetting)
        --cutterCountdown;
    // Being ready again takes both the count at 0 and cuttersActive already cleared by
    // BlockReEntry().
    if (cutterCountdown == 0 && !cuttersActive) {
        cuttersResetting = false;
        lblWC->setCaption(QStringLiteral("Wire Cutters: Enabled"));
    }
}

// Dividing first drops the remainder and keeps the product in range: 1003 / 4 is 250, so 750 is
// left, not 752.
std::int32_t WireCutters::charge(std::int32_t score) const {
    return cuttersFitted ? (score / 4) * 3 : score;
}

} // namespace game2
