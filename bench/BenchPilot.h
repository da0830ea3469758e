// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/CaveForm.h"

#include <algorithm>
#include <array>
#include <string>

namespace bench {

// Holds the button to climb or lets go to sink. The cave ahead is on the
// form already: after k scrolls the columns under the craft have the tops
// that columns k + 1 to k + 3 have now, and each block is k pitches further
// left. The pilot searches the presses of the next ticks for a path that
// hits nothing, trying first the one towards the middle of the passage.
class Pilot {
public:
    // `above`: how far above the middle of the passage the pilot would fly.
    explicit Pilot(core::CaveForm& form, int above = 0)
        : form_(form), craft_(*form.picture("imgSkar")), blocks_{form.shape("shpBlock1"),
                                                                 form.shape("shpBlock2")},
          above_(above) {
        for (int n = 1; n <= core::CaveForm::Columns; ++n)
            columns_[n] = form.shape("shp" + std::to_string(n));
    }

    // Before each period: whether the button is held through it.
    bool steer() {
        const int y = craft_.y();
        // The speed the last tick gave, read off the move; a jump is the
        // start of a new run, which begins at 5.
        int speed = y - lastY_;
        if (speed < -9 || speed > 12)
            speed = 5;
        lastY_ = y;
        bool climb = false;
        if (!safe(y, speed, 1, &climb))
            climb = y + speed > middle(1); // no way through: at least aim
        return climb;
    }

private:
    // Ticks searched ahead; columns up to 3 + Depth must be on the form.
    static constexpr int Depth = 18;
    static_assert(3 + Depth <= core::CaveForm::Columns);

    static int nextSpeed(int speed, bool climb) {
        return std::clamp(speed + (climb ? -4 : 5), -9, 12);
    }
    int middle(int k) const {
        return (columns_[1 + k]->y() + columns_[3 + k]->bottom() - craft_.height()) / 2 - above_;
    }
    // Whether the craft at top `y` hits anything in the vertical tick after
    // the k-th scroll from now, as hitsCave and hitsBlock test it.
    bool hits(int y, int k) const {
        const int bottom = y + craft_.height();
        for (int n = 1 + k; n <= 3 + k; ++n) {
            if (!(columns_[n]->y() < y && bottom < columns_[n]->bottom()))
                return true;
        }
        for (const core::Shape* block : blocks_) {
            const int left = block->x() - k * core::CaveForm::Pitch;
            if (left <= craft_.right() && left + block->width() >= craft_.x() &&
                block->bottom() >= y && bottom >= block->y())
                return true;
        }
        return false;
    }
    // A path of presses from tick k on survives to the depth; `first` gets
    // the press of tick k.
    bool safe(int y, int speed, int k, bool* first) const {
        if (k > Depth)
            return true;
        const bool towards = y + speed > middle(k);
        for (const bool climb : {towards, !towards}) {
            const int v = nextSpeed(speed, climb);
            if (!hits(y + v, k) && safe(y + v, v, k + 1, nullptr)) {
                if (first)
                    *first = climb;
                return true;
            }
        }
        return false;
    }

    core::CaveForm& form_;
    const core::Picture& craft_;
    std::array<const core::Shape*, 2> blocks_;
    std::array<const core::Shape*, core::CaveForm::Columns + 1> columns_{};
    int above_;
    int lastY_ = 0;
};

} // namespace bench
