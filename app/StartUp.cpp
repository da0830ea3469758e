// SPDX-License-Identifier: GPL-3.0-or-later
#include "StartUp.h"

#include "assets/Art.h"
#include "game1/uSkar.h"
#include "game2/uSkar2.h"
#include "submit/uSubmit.h"
#include "uWelcome.h"

// Builds the Ready Room at once and the other windows on demand, each owned by a member and
// published through a global. The pictures are registered first because the Ready Room loads some
// while it is built. The lambdas capture this object, so it must outlive any click that calls
// them.
StartUp::StartUp() {
    skarrow::initArt();
    welcome_ = std::make_unique<TfmWelcome>();
    fmWelcome = welcome_.get();
    fmWelcome->leadTo([this] { return &game1(); }, [this] { return &game2(); },
                      [this] { return &submit(); });
}

TfmSkar& StartUp::game1() {
    if (!skar_) {
        skar_ = std::make_unique<TfmSkar>(*fmWelcome, fmWelcome->craftFrames());
        fmSkar = skar_.get();
    }
    return *skar_;
}

TfmSkar2& StartUp::game2() {
    if (!skar2_) {
        skar2_ = std::make_unique<TfmSkar2>(*fmWelcome, game1());
        fmSkar2 = skar2_.get();
    }
    return *skar2_;
}

TfmSubmit& StartUp::submit() {
    if (!submit_) {
        submit_ = std::make_unique<TfmSubmit>(*fmWelcome, fmWelcome->logoArt());
        fmSubmit = submit_.get();
    }
    return *submit_;
}

StartUp::~StartUp() {
    // The globals are cleared before any window is destroyed, then the Ready Room goes last
    // because the others were built with a reference to it.
    fmSubmit = nullptr;
    fmSkar2 = nullptr;
    fmSkar = nullptr;
    fmWelcome = nullptr;
    submit_.reset();
    skar2_.reset();
    skar_.reset();
    welcome_.reset();
}
