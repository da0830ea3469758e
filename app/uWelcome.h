// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/ScoreFile.h"
#include "store/Session.h"
#include "ui/Button.h"
#include "ui/Edit.h"
#include "ui/Form.h"
#include "ui/Label.h"
#include "ui/LogoHeader.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The Ready Room: sign-in, the choice of game, tips and credits. The main
// window; its two fields are the current user and password for every other
// window.
namespace testing_support {
class ReadyRoomAccess;
}

class TfmWelcome : public ui::Form, public store::Session {
    Q_OBJECT
public:
    TfmWelcome();

    // What gives the windows the three leaving buttons lead to: each is
    // built on its first use, and the same window comes back every time.
    using WindowSource = std::function<QWidget*()>;
    void leadTo(WindowSource game1Window, WindowSource game2Window, WindowSource submit);
    // The craft frames img0 ... img3 that the logo turns through, for the
    // windows that show them too.
    const std::array<ui::Bitmap, 4>& craftFrames() const { return header->art().craftFrames; }
    // The photograph, the logo and the craft frames, for the Submit window to share.
    const ui::LogoArt& logoArt() const { return header->art(); }

    // store::Session
    std::string userName() const override;
    std::string password() const override;
    store::ScoreFile& scores() override;
    void showReadyRoom() override;

protected:
    void FormShow() override;

private:
    friend class testing_support::ReadyRoomAccess;
    enum class Button { Game1, Game2, Submit };

    void FormCreate();
    void sbG1Click();
    void sbG2Click();
    void sbSubmitClick();
    void sbTips1Click();
    void sbTips2Click();
    void sbCreditsClick();
    void sbCloseClick();
    // Signs in, creating the account for a game button, then leaves.
    void signIn(Button button);
    void refuse(const QString& message, bool clearPassword);
    void leaveFor(Button button);
    // Hides the Ready Room and shows the chosen window.
    void leaveFor(QWidget* window);

    // imgBack, imgLogoS, imgLogoH and tmrLogo.
    ui::LogoHeader* header;
    ui::Label* lblUser;
    ui::Label* lblPass;
    ui::Button* sbG1;
    ui::Button* sbG2;
    ui::Button* sbTips1;
    ui::Button* sbTips2;
    ui::Button* sbSubmit;
    ui::Button* sbCredits;
    ui::Button* sbClose;
    ui::Edit* edtUser;
    ui::Edit* edtPass;

    std::unique_ptr<store::ScoreFile> scoreFile;

    WindowSource game1;
    WindowSource game2;
    WindowSource submitWindow;
};

extern TfmWelcome* fmWelcome;
