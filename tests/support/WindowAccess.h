// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/uWelcome.h"
#include "submit/HttpClient.h"
#include "submit/uSubmit.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace testing_support {

// Test-only friend of the Ready Room, which keeps its controls and state to
// itself: tests press its buttons and type into its fields here.
class ReadyRoomAccess {
public:
    explicit ReadyRoomAccess(TfmWelcome& window) : w_(window) {}

    ui::Picture* imgBack() const { return w_.header->imgBack; }
    ui::Picture* imgLogoS() const { return w_.header->imgLogoS; }
    ui::Picture* imgLogoH() const { return w_.header->imgLogoH; }
    ui::Button* sbG1() const { return w_.sbG1; }
    ui::Button* sbG2() const { return w_.sbG2; }
    ui::Button* sbTips1() const { return w_.sbTips1; }
    ui::Button* sbTips2() const { return w_.sbTips2; }
    ui::Button* sbSubmit() const { return w_.sbSubmit; }
    ui::Button* sbCredits() const { return w_.sbCredits; }
    ui::Button* sbClose() const { return w_.sbClose; }
    ui::Edit* edtUser() const { return w_.edtUser; }
    ui::Edit* edtPass() const { return w_.edtPass; }
    ui::Timer& tmrLogo() const { return w_.header->tmrLogo; }
    std::uint32_t logoFrame() const { return w_.header->logoFrame(); }

private:
    TfmWelcome& w_;
};

// The same for the Submit window.
class SubmitAccess {
public:
    explicit SubmitAccess(TfmSubmit& window) : w_(window) {}

    ui::Picture* imgBack() const { return w_.header->imgBack; }
    ui::Picture* imgLogoS() const { return w_.header->imgLogoS; }
    ui::Picture* imgLogoH() const { return w_.header->imgLogoH; }
    ui::Button* sbSubmit() const { return w_.sbSubmit; }
    ui::Button* sbClose() const { return w_.sbClose; }
    ui::Label* lblNB() const { return w_.lblNB; }
    ui::Edit* edtName() const { return w_.edtName; }
    ui::Memo* Memo() const { return w_.Memo; }
    ui::Timer& tmrLogo() const { return w_.header->tmrLogo; }
    std::uint32_t logoFrame() const { return w_.header->logoFrame(); }
    ui::Label* lblReplays() const { return w_.lblReplays; }
    // The label's text before it is clipped to the window.
    QString replaysLine() const { return w_.replaysLine(); }
    // Replays are being sent (or a send left behind by Close has not ended).
    bool sendingReplays() const { return w_.sendingReplays_; }
    // Posts from now on go through client (a test's resolver, shorter limits).
    void postWith(std::shared_ptr<scoresend::HttpClient> client) const {
        w_.http_ = std::move(client);
    }

private:
    TfmSubmit& w_;
};

// The windows of the running game.
inline ReadyRoomAccess readyRoom() {
    return ReadyRoomAccess(*fmWelcome);
}
inline SubmitAccess submitWindow() {
    return SubmitAccess(*fmSubmit);
}

} // namespace testing_support
