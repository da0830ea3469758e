// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CoreAccess.h"
#include "game/CaveView.h"
#include "game2/uSkar2.h"

#include <QRect>
#include <string_view>

namespace testing_support {

// Where the control `name` shows in `view`: a label where its caption is
// measured, any other control its rectangle.
inline QRect rectOf(const game::CaveView& view, std::string_view name) {
    const core::Controls& controls = view.core().controls();
    if (const core::Label* label = controls.label(name))
        return view.labelRect(*label);
    const core::Sized* control = controls.shape(name);
    if (!control)
        control = controls.picture(name);
    return control ? QRect(control->x(), control->y(), control->width(), control->height())
                   : QRect();
}

} // namespace testing_support
