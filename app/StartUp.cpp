// SPDX-License-Identifier: GPL-3.0-or-later
#include "StartUp.h"

#include "assets/Art.h"
#include "game1/uSkar.h"
#include "game2/uSkar2.h"
#include "submit/uSubmit.h"
#include "uWelcome.h"

StartUp::StartUp() {
    skarrow::initArt();
    welcome_ = std::make_unique<TfmWelcome>();
    fmWelcome = welcome_.get();
    skar_ = std::make_unique<TfmSkar>(*fmWelcome);
    fmSkar = skar_.get();
    skar2_ = std::make_unique<TfmSkar2>(*fmWelcome, *fmSkar, fmWelcome->logoCraft());
    fmSkar2 = skar2_.get();
    submit_ = std::make_unique<TfmSubmit>(
        *fmWelcome,
        std::array<const ui::Picture*, 4>{
            fmSkar->picture(QStringLiteral("img0")), fmSkar->picture(QStringLiteral("img1")),
            fmSkar->picture(QStringLiteral("img2")), fmSkar->picture(QStringLiteral("img3"))},
        fmWelcome->backPicture(), fmWelcome->logoPicture());
    fmSubmit = submit_.get();
    fmWelcome->leadTo(fmSkar, fmSkar2, fmSubmit);
}

StartUp::~StartUp() {
    fmSubmit = nullptr;
    fmSkar2 = nullptr;
    fmSkar = nullptr;
    fmWelcome = nullptr;
    submit_.reset();
    skar2_.reset();
    skar_.reset();
    welcome_.reset();
}
