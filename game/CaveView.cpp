// SPDX-License-Identifier: GPL-3.0-or-later
#include "CaveView.h"

#include "store/Codecs.h"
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

CaveView::CaveView(store::Session& session, const QString& objectName, BestKey best)
    : FormView(QStringLiteral("Skarrow")), session_(session), best_(best) {
    setObjectName(objectName);
}

CaveView::~CaveView() = default;

void CaveView::attach(core::CaveForm& form, const ArtSet& art) {
    form_ = &form;
    showForm(form, art);
}

void CaveView::FormShow() {
    // Qt paints every window double-buffered: nothing to switch on.
    form_->FormShow();
}

void CaveView::FormCloseQuery(bool& canClose) {
    canClose = false;
}

void CaveView::FormMouseDown(Qt::MouseButton button) {
    if (const auto pressed = coreButton(button))
        form_->FormMouseDown(*pressed);
}

void CaveView::FormMouseUp(Qt::MouseButton button) {
    if (const auto released = coreButton(button))
        form_->FormMouseUp(*released);
}

void CaveView::FormKeyUp(int key) {
    form_->FormKeyUp(key == Qt::Key_Space ? core::Key::Space : core::Key::Other);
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
        return core::Answer::Retry;
    case ui::MsgButton::Abort:
        return core::Answer::Abort;
    default:
        return core::Answer::None;
    }
}

std::int32_t CaveView::readBest() {
    return store::ReadBest(session_, best_.key, best_.mask);
}

void CaveView::saveBest(std::int32_t best) {
    const std::string user = session_.userName();
    try {
        session_.scores().WriteString(
            user, best_.key,
            store::SealScore(std::min(best, store::MaxSealable), best_.mask, user));
    } catch (const store::WriteError& e) {
        // The same box as any uncaught error, but the player still gets home.
        ui::showUncaughtError(QString::fromLocal8Bit(e.what()));
    }
}

void CaveView::leave() {
    hide();
    session_.showReadyRoom();
}

void CaveView::changed() {
    update();
}

} // namespace game
