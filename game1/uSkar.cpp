// SPDX-License-Identifier: GPL-3.0-or-later
#include "uSkar.h"

#include "assets/Art.h"
#include "store/StoreConstants.h"
#include "ui/Clock.h"
#include "ui/Images.h"

TfmSkar* fmSkar = nullptr;

namespace {

namespace art = skarrow::art;

// The art the Game 1 window draws: the craft frames are the Ready Room's,
// every other picture is loaded here.
game::CaveView::ArtSet loadArt(const TfmSkar::CraftFrames& craft) {
    // Indexed by art id, as FormView::paintPicture looks pictures up. An id not assigned below
    // keeps a default-made Bitmap.
    game::CaveView::ArtSet set;
    const auto load = [](const char* path) {
        return ui::Bitmap(ui::loadPicture(QString::fromLatin1(path)));
    };
    set[static_cast<int>(core::Art::Img0)] = craft[0];
    set[static_cast<int>(core::Art::Img1)] = craft[1];
    set[static_cast<int>(core::Art::Img2)] = craft[2];
    set[static_cast<int>(core::Art::Img3)] = craft[3];
    set[static_cast<int>(core::Art::ImgD1)] = load(art::ImgD1);
    set[static_cast<int>(core::Art::ImgD2)] = load(art::ImgD2);
    set[static_cast<int>(core::Art::ImgD3)] = load(art::ImgD3);
    set[static_cast<int>(core::Art::ImgB0)] = load(art::ImgB0);
    set[static_cast<int>(core::Art::ImgB1)] = load(art::ImgB1);
    set[static_cast<int>(core::Art::ImgB2)] = load(art::ImgB2);
    set[static_cast<int>(core::Art::ImgB3)] = load(art::ImgB3);
    set[static_cast<int>(core::Art::ImgD)] = load(art::ImgD);
    return set;
}

} // namespace

TfmSkar::TfmSkar(store::Session& session, const CraftFrames& craft)
    : CaveView(session, QStringLiteral("fmSkar"), {"Score1", store::Score1Mask},
               core::replay::Game::One),
      form_(ui::Clock::current(), recordingHost()) {
    // Attached in the body because the CaveView base is built before form_, and so cannot be
    // handed the form in its own constructor call.
    attach(form_, ui::Clock::current(), loadArt(craft));
}

// Static, so the frames can be decoded before any window exists and then passed to the
// constructor. Each call decodes them anew; sharing comes from passing one result around.
TfmSkar::CraftFrames TfmSkar::loadCraft() {
    CraftFrames craft;
    for (std::size_t n = 0; n < craft.size(); ++n)
        craft[n] = ui::Bitmap(ui::loadPicture(QString::fromLatin1(art::CraftFrames[n])));
    return craft;
}

// Gives the same set the constructor attaches, without needing a window, in the type that
// FormView::showForm takes.
game::FormView::ArtSet TfmSkar::artSet(const CraftFrames& craft) {
    return loadArt(craft);
}
