// SPDX-License-Identifier: GPL-3.0-or-later
#include "WatchView.h"

#include "ui/Clock.h"
#include "ui/Dialogs.h"
#include "ui/Errors.h"

#include <QKeyEvent>

namespace game {

namespace {

// None stays None, which end() takes as no recorded answer.
ui::MsgButton buttonOf(core::Answer answer) {
    switch (answer) {
    case core::Answer::Abort:
        return ui::MsgButton::Abort;
    case core::Answer::Retry:
        return ui::MsgButton::Retry;
    case core::Answer::Yes:
        return ui::MsgButton::Yes;
    case core::Answer::No:
        return ui::MsgButton::No;
    case core::Answer::None:
        break;
    }
    return ui::MsgButton::None;
}

} // namespace

QString watchCaption(const core::replay::Header& header) {
    const QString player = QString::fromStdString(core::replay::printable(header.player));
    return QStringLiteral("Skarrow: %1, Game %2, score %3")
        .arg(player)
        .arg(header.game == core::replay::Game::One ? 1 : 2)
        .arg(header.score);
}

// The base is initialized before rerun_, so the caption reads the header before the replay is
// moved away.
WatchView::WatchView(core::replay::Replay replay, const ArtSet& art, const QString& objectName)
    : FormView(watchCaption(replay.header)), rerun_(std::move(replay)) {
    setObjectName(objectName);
    // For Escape: the game's own keys reach nothing here.
    setFocusPolicy(Qt::StrongFocus);
    showForm(rerun_.form(), art);
    next_.onTimer = [this] {
        // Switched off first, so each setting fires once; play() sets it again when a later record
        // has to be waited for.
        next_.setEnabled(false);
        play();
    };
}

void WatchView::FormShow() {
    // Showing the window again must not step the run or shift its offset a second time.
    if (started_)
        return;
    started_ = true;
    // The run's show or Retry: a box the player took a while over before the
    // first timer started is not waited for again.
    rerun_.step();
    // With the window's clock at 5000 and the re-run's at 1200 the offset is 3800, so a record at
    // 1250 is due at 5050.
    offset_ = ui::Clock::current().now() - rerun_.now();
    play();
}

void WatchView::play() {
    if (finished_)
        return;
    const std::int64_t now = ui::Clock::current().now();
    while (!rerun_.ended() && !rerun_.refusal()) {
        const std::int64_t stepAt = rerun_.nextStepAt();
        // A negative time is not waited for: the step is played at once. For a record due at 5050
        // and a reading of 5030 the interval is 20; the strict test keeps it at 1 or more.
        if (stepAt >= 0 && stepAt + offset_ > now) {
            next_.setInterval(static_cast<int>(stepAt + offset_ - now));
            next_.setEnabled(true);
            // Shows what the steps so far have changed before the wait begins.
            update();
            return;
        }
        rerun_.step();
    }
    update();
    end();
}

void WatchView::end() {
    // A refusal also stops the loop in play(), so it is told apart from a normal end here, before
    // any end-of-run box.
    if (const auto& refusal = rerun_.refusal()) {
        ui::showUncaughtError(QStringLiteral("This replay cannot be played: ") +
                              QString::fromStdString(*refusal));
        finish(1);
        return;
    }
    ui::Message box;
    box.kind = ui::MsgKind::Information;
    box.text = QString::fromLatin1(core::EndOfRunText);
    box.buttons = {ui::MsgButton::Abort, ui::MsgButton::Retry};
    box.closeWith = buttonOf(rerun_.endAnswer().value_or(core::Answer::None));
    // The recorded answer stands out as the default, as the player's choice.
    box.defaultButton = box.closeWith == ui::MsgButton::None ? ui::MsgButton::Retry : box.closeWith;
    box.closeAfterMs = BoxMs;
    ui::Dialogs::current().message(this, box);
    finish(0);
}

void WatchView::finish(int status) {
    if (finished_)
        return;
    // Set before the callback, so a finish() called from inside it returns at once. The first call
    // decides the status; closing after Escape or after the box reports nothing more.
    finished_ = true;
    next_.setEnabled(false);
    if (onFinished)
        onFinished(status);
}

void WatchView::FormCloseQuery(bool& canClose) {
    canClose = true;
    finish(0);
}

void WatchView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        finish(0);
        close();
        return;
    }
    FormView::keyPressEvent(event);
}

} // namespace game
