// SPDX-License-Identifier: GPL-3.0-or-later
#include "Watch.h"

#include "assets/Art.h"
#include "core/Replay.h"
#include "game1/uSkar.h"
#include "game2/uSkar2.h"
#include "ui/Errors.h"

std::unique_ptr<game::WatchView> openReplay(const std::string& path) {
    namespace replay = core::replay;
    std::string reason;
    std::optional<replay::ReadResult> read;
    if (const auto bytes = replay::readFile(path, reason)) {
        // Only a run that the rules make as recorded is played: a fault
        // found half-way through would end the show in the middle.
        const replay::Verdict verdict = replay::verify(*bytes);
        if (verdict.verified)
            read = replay::readReplay(*bytes);
        else
            reason = verdict.reason;
    }
    if (!read || !read->replay) {
        // Opened from a file manager, this box is all the player sees.
        ui::showUncaughtError(QStringLiteral("This replay cannot be played: ") +
                              QString::fromLocal8Bit(path.c_str()) + QStringLiteral("\n\n") +
                              QString::fromUtf8(reason.c_str()));
        return nullptr;
    }
    skarrow::initArt();
    const game::FormView::ArtSet game1 = TfmSkar::artSet(TfmSkar::loadCraft());
    if (read->replay->header.game == replay::Game::One)
        return std::make_unique<game::WatchView>(std::move(*read->replay), game1,
                                                 QStringLiteral("fmSkar"));
    return std::make_unique<game::WatchView>(std::move(*read->replay), TfmSkar2::artSet(game1),
                                             QStringLiteral("fmSkar2"));
}
