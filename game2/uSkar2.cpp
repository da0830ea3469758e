// SPDX-License-Identifier: GPL-3.0-or-later
#include "uSkar2.h"

#include "assets/Art.h"
#include "store/Codecs.h"
#include "store/StoreConstants.h"
#include "ui/Clock.h"
#include "ui/Images.h"

// The constructor below does not set this pointer; it is null until other code assigns it.
TfmSkar2* fmSkar2 = nullptr;

namespace {

namespace art = skarrow::art;

// Game 1's pictures, and Game 2's own: the base, the ladder and the soldiers.
game::FormView::ArtSet loadArt(const game::FormView::ArtSet& game1) {
    // Working on a copy leaves the caller's set unchanged; the four slots below are then
    // overwritten whatever they held.
    game::FormView::ArtSet set = game1;
    const auto load = [](const char* path) {
        return ui::Bitmap(ui::loadPicture(QString::fromLatin1(path)));
    };
    set[static_cast<int>(core::Art::Base)] = load(art::Base);
    set[static_cast<int>(core::Art::Lad)] = load(art::Lad);
    set[static_cast<int>(core::Art::S)] = load(art::S);
    set[static_cast<int>(core::Art::SC)] = load(art::SC);
    return set;
}

game::FormView::ArtSet loadArt(const game::CaveView& game1) {
    return loadArt(game1.art());
}

} // namespace

TfmSkar2::TfmSkar2(store::Session& session, const game::CaveView& game1)
    : CaveView(session, QStringLiteral("fmSkar2"), {"Score2", store::Score2Mask},
               core::replay::Game::Two),
      form_(ui::Clock::current(), recordingHost(), game1.core(), store::SystemDecimalSeparator()) {
    // A plain widget takes no keyboard focus by default; with this policy it gets it by Tab or by
    // a click.
    setFocusPolicy(Qt::StrongFocus);
    // This has to wait for the constructor's body, since form_ is built only after the base class.
    attach(form_, ui::Clock::current(), loadArt(game1));
}

game::FormView::ArtSet TfmSkar2::artSet(const ArtSet& game1) {
    return loadArt(game1);
}
