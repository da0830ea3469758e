// SPDX-License-Identifier: GPL-3.0-or-later
#include "CaveView.h"

#include "common/EpochMs.h"
#include "skarrow/Version.h"
#include "store/Codecs.h"
#include "store/ReplayShelf.h"
#include "store/ScoreFile.h"
#include "store/Session.h"
#include "ui/Dialogs.h"
#include "ui/Errors.h"
#include "ui/TimeOfDay.h"

#include <QMouseEvent>
#include <algorithm>
#include <optional>

namespace game {

namespace {

// The buttons a form knows; the others (back, forward, ...) reach no rule.
std::optional<core::MouseButton> coreButton(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return core::MouseButton::Left;
    case Qt::RightButton:
        return core::MouseButton::Right;
    case Qt::MiddleButton:
        return core::MouseButton::Middle;
    default:
        return std::nullopt;
    }
}

} // namespace

CaveView::CaveView(store::Session& session, const QString& objectName, BestKey best,
                   core::replay::Game game)
    : FormView(QStringLiteral("Skarrow")), session_(session), best_(best), game_(game),
      recorder_(*this, game, skarrow::Version, [] { return common::epochMs(); }) {
    setObjectName(objectName);
    recorder_.onRun = [this](std::vector<std::uint8_t> replay) { runRecorded(std::move(replay)); };
}

CaveView::~CaveView() = default;

void CaveView::attach(core::CaveForm& form, core::Clock& clock, const ArtSet& art) {
    form_ = &form;
    showForm(form, art);
    recorder_.attach(form, clock);
}

void CaveView::FormShow() {
    // Qt paints every window double-buffered: nothing to switch on.
    visitBest_.reset();
    unreported_.reset();
    reportedThisVisit_ = false;
    recorder_.setPlayer(session_.userName());
    recorder_.FormShow();
}

void CaveView::FormCloseQuery(bool& canClose) {
    canClose = false;
}

void CaveView::FormMouseDown(Qt::MouseButton button) {
    if (const auto pressed = coreButton(button))
        recorder_.FormMouseDown(*pressed);
}

void CaveView::FormMouseUp(Qt::MouseButton button) {
    if (const auto released = coreButton(button))
        recorder_.FormMouseUp(*released);
}

void CaveView::FormKeyUp(int key) {
    recorder_.FormKeyUp(key == Qt::Key_Space ? core::Key::Space : core::Key::Other);
}

bool CaveView::swallowedAt(QPoint at) const {
    for (const core::Control* control : form_->controls().inOrder()) {
        if (control->kind() != core::Kind::Label || !control->isVisible())
            continue;
        const auto& label = static_cast<const core::Label&>(*control);
        if (label.swallowsMouse() && labelRect(label).contains(at))
            return true;
    }
    return false;
}

void CaveView::mousePressEvent(QMouseEvent* event) {
    // A label that keeps presses keeps the release of the same press too,
    // wherever it happens, as the control that took the press would.
    pressSwallowed_ = swallowedAt(event->position().toPoint());
    if (pressSwallowed_)
        return;
    ui::Form::mousePressEvent(event);
}

void CaveView::mouseReleaseEvent(QMouseEvent* event) {
    if (pressSwallowed_ && event->buttons() == Qt::NoButton) {
        pressSwallowed_ = false;
        return;
    }
    ui::Form::mouseReleaseEvent(event);
}

std::int32_t CaveView::timeOfDay() {
    return ui::TimeOfDay::current().msOfDay();
}

core::Answer CaveView::ask(core::Question question) {
    // What the rules left is on screen behind the box.
    update();
    if (question == core::Question::Cutters) {
        return ui::messageBox(this, ui::MsgKind::Confirm, QString::fromLatin1(core::CutterOffer),
                              {ui::MsgButton::Yes, ui::MsgButton::No}) == ui::MsgButton::Yes
                   ? core::Answer::Yes
                   : core::Answer::No;
    }
    switch (ui::messageBox(this, ui::MsgKind::Information, QString::fromLatin1(core::EndOfRunText),
                           {ui::MsgButton::Abort, ui::MsgButton::Retry}, ui::MsgButton::Retry)) {
    case ui::MsgButton::Retry:
        lastAnswer_ = core::Answer::Retry;
        break;
    case ui::MsgButton::Abort:
        lastAnswer_ = core::Answer::Abort;
        break;
    default:
        lastAnswer_ = core::Answer::None;
        break;
    }
    // The recorder hands the run over next (runRecorded), then starts the
    // next one, if any, for this player.
    recorder_.setPlayer(session_.userName());
    return lastAnswer_;
}

void CaveView::runRecorded(std::vector<std::uint8_t> replay) {
    // The header's score is the one the form shows.
    const std::int32_t score = core::replay::shownScore(*form_);
    // The first run of the visit to reach a score is the one that set it.
    if (!visitBest_ || score > visitBestScore_) {
        visitBest_ = replay;
        visitBestScore_ = score;
    }
    const std::string user = session_.userName();
    try {
        store::ReplayShelf(session_.scores()).KeepLast(static_cast<int>(game_), user, replay);
    } catch (const store::WriteError& e) {
        // After Retry the box shows now, between the runs; after Abort as
        // the window leaves, unless the best's own failure was shown.
        replayNotWritten(e.what(), lastAnswer_ == core::Answer::Retry);
    }
}

void CaveView::replayNotWritten(const std::string& message, bool now) {
    if (reportedThisVisit_ || unreported_)
        return;
    if (!now) {
        unreported_ = message;
        return;
    }
    reportedThisVisit_ = true;
    ui::showUncaughtError(QString::fromLocal8Bit(message.c_str()));
}

std::int32_t CaveView::readBest() {
    return store::ReadBest(session_, best_.key, best_.mask);
}

void CaveView::saveBest(std::int32_t best) {
    const std::string user = session_.userName();
    // The visit's best run shows this best, unless the best was clamped to
    // what can be sealed: then no run shows it, and none is kept.
    std::optional<std::span<const std::uint8_t>> replay;
    if (visitBest_ && visitBestScore_ == best && best <= store::MaxSealable)
        replay = *visitBest_;
    try {
        store::ReplayShelf(session_.scores())
            .KeepBest(static_cast<int>(game_), user, best_.key,
                      store::SealScore(std::min(best, store::MaxSealable), best_.mask, user),
                      replay);
    } catch (const store::WriteError& e) {
        if (e.file() != session_.scores().FileName()) {
            replayNotWritten(e.what(), false);
            return;
        }
        // The same box as any uncaught error, but the player still gets home.
        reportedThisVisit_ = true;
        unreported_.reset();
        ui::showUncaughtError(QString::fromLocal8Bit(e.what()));
    }
}

void CaveView::leave() {
    if (unreported_) {
        reportedThisVisit_ = true;
        ui::showUncaughtError(QString::fromLocal8Bit(unreported_->c_str()));
        unreported_.reset();
    }
    visitBest_.reset();
    hide();
    session_.showReadyRoom();
}

void CaveView::changed() {
    update();
}

} // namespace game
