// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Replay.h"
#include "game/FormView.h"
#include "ui/Timer.h"

#include <cstdint>
#include <functional>

namespace game {

// A recorded run played again at the speed it was flown: a re-run of the
// replay, one record at a time on the window's clock, painted as the game
// window paints its own form. It passes nothing on: the mouse and the keys
// do not reach the form. Escape or closing the window ends the watch; so
// does the end-of-run box, which shows the recorded answer for a moment and
// answers itself.
class WatchView final : public FormView {
    Q_OBJECT
public:
    // How long the end-of-run box stays on the screen.
    static constexpr int BoxMs = 1500;

    // `replay` has been verified: a re-run that parts from its record is
    // shown as an error. The caption says whose run it is.
    WatchView(core::replay::Replay replay, const ArtSet& art, const QString& objectName);

    // Once, when the watch is over: 0 at its end, Escape or closing; 1 when
    // the re-run was refused on the way.
    std::function<void(int status)> onFinished;

    const core::replay::Rerun& rerun() const { return rerun_; }

protected:
    void FormShow() override;
    void FormCloseQuery(bool& canClose) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Plays every record due by the clock's reading, then waits for the next.
    void play();
    void end();
    void finish(int status);

    core::replay::Rerun rerun_;
    ui::Timer next_;
    // The window clock's reading minus the re-run's, from the run's start on.
    std::int64_t offset_ = 0;
    bool started_ = false;
    bool finished_ = false;
};

// "Skarrow: <player>, Game <n>, score <score>": the player's Latin-1 bytes as
// characters, and a control byte as \xNN, since the name is untrusted.
QString watchCaption(const core::replay::Header& header);

} // namespace game
