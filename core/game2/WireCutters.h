// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Controls.h"
#include "core/Fields.h"
#include "core/Host.h"

#include <cstdint>

namespace testing_support {
class Game2Access;
}

namespace core::game2 {

// The wire cutters: offered at each show for a quarter of the score, engaged
// with the space bar, they make the craft immune to the blocks and cut
// through the next block it touches, which stays see-through until it comes
// back; then they reset for a countdown. lblWC shows their state.
class WireCutters {
public:
    // lblWC, hidden; the cutters change the brushes of both blocks.
    void make(Controls& form, Shape& block1, Shape& block2);

    // Each show begins with the cutters unfitted and hidden, and offers them
    // before the run: Yes fits them for every run until the next show.
    void Unfit();
    void OfferCutters(Host& host);
    // A run's start: ready, both blocks hatched. The countdown stays.
    void ResetCutters();
    // The space bar's release.
    void Engage();
    // Every scroll tick: a block back at the entry is hatched again, and
    // cutters that have cut are no longer engaged.
    void BlockReEntry();
    // The flying craft with engaged cutters cuts the block it touches,
    // block 1 first.
    void CutTouchedBlock(const Picture& craft);
    // Every vertical tick.
    void CutterCountdown();

    bool active() const { return cuttersActive; }
    // The score with their cost taken off, used or not.
    std::int32_t charge(std::int32_t score) const;

    // For a record of a run.
    void visitFields(FieldVisitor& visitor);

private:
    friend class testing_support::Game2Access;

    // The engaged cutters go through `block`; they are ready again `countdown`
    // vertical ticks later, once no longer engaged.
    void Cut(Shape& block, std::int32_t countdown);

    Label* lblWC = nullptr;
    Shape* shpBlock1 = nullptr;
    Shape* shpBlock2 = nullptr;

    bool cuttersFitted = false;
    bool cuttersActive = false;
    bool cuttersResetting = false;
    std::int32_t cutterCountdown = 0;
};

} // namespace core::game2
