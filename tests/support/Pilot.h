// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/CaveForm.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

namespace testing_support {

// Keeps the craft in the passage and clear of the blocks, from what the
// form shows: true to climb. It weighs both choices two ticks ahead.
class Pilot {
public:
    bool climb(core::CaveForm& form, bool low) {
        using namespace core;
        const Picture& craft = *form.picture("imgSkar");
        struct Speed final : FieldVisitor {
            void field(const char*, bool&) override {}
            void field(const char* n, std::int32_t& v) override {
                if (std::string_view(n) == "vSpeed")
                    value = v;
            }
            void field(const char*, double&) override {}
            void field(const char*, std::string&) override {}
            int value = 0;
        } speed;
        form.visitFields(speed);
        int top = -1'000, bottom = 1'000;
        for (const char* n : {"shp1", "shp2", "shp3", "shp4", "shp5"}) {
            top = std::max(top, form.shape(n)->y());
            bottom = std::min(bottom, form.shape(n)->bottom());
        }
        int target = low ? bottom - craft.height() - 14 : (top + bottom - craft.height()) / 2;
        // The nearest block still to pass, decided early: the craft needs
        // a dozen ticks to cross the passage.
        const Shape* next = nullptr;
        for (const char* n : {"shpBlock1", "shpBlock2"}) {
            const Shape& b = *form.shape(n);
            if (b.isHidden() || b.right() < craft.x() - 10 || b.x() > craft.right() + 420)
                continue;
            if (!next || b.x() < next->x())
                next = &b;
        }
        if (next) {
            const Shape& b = *next;
            // The passage from here to beyond the block.
            for (int k = 1; k <= std::min(23, b.right() / 30 + 2); ++k) {
                const Shape& c = *form.shape("shp" + std::to_string(k));
                top = std::max(top, c.y());
                bottom = std::min(bottom, c.bottom());
            }
            const int above = b.y() - top, below = bottom - b.bottom();
            target = above > below ? (top + b.y() - craft.height()) / 2
                                   : (b.bottom() + bottom - craft.height()) / 2;
        }
        const auto ahead = [&](bool up) {
            int y = craft.y(), v = speed.value;
            for (int k = 0; k < 2; ++k) {
                v = std::clamp(v + (up ? -4 : 5), -9, 12);
                y += v;
            }
            return std::abs(y + v * 2 - target);
        };
        return ahead(true) < ahead(false);
    }
};

} // namespace testing_support
