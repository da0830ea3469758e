// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/game1/SkarForm.h"
#include "game/CaveView.h"

#include <array>

namespace store {
class Session;
}

// The Game 1 window: a view of Game 1's form, the cave run.
class TfmSkar : public game::CaveView {
    Q_OBJECT
public:
    // The four rotor frames of the craft in flight, img0 ... img3.
    using CraftFrames = std::array<ui::Bitmap, 4>;

    // The window owns the craft's picture set; its rotor frames are `craft`,
    // the Ready Room's, so both show the same pictures.
    TfmSkar(store::Session& session, const CraftFrames& craft);

    // The rotor frames, decoded from the art.
    static CraftFrames loadCraft();
    // The art Game 1 draws: the rotor frames given, every other picture
    // decoded here.
    static ArtSet artSet(const CraftFrames& craft);

    core::SkarForm& form() { return form_; }

private:
    core::SkarForm form_;
};

extern TfmSkar* fmSkar;
