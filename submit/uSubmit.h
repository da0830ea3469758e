// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/Button.h"
#include "ui/Edit.h"
#include "ui/Form.h"
#include "ui/Label.h"
#include "ui/Memo.h"
#include "ui/Picture.h"
#include "ui/Timer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace store {
class Session;
}
namespace scoresend {
class HttpClient;
class TDESCrypt;
struct ServerSettings;
} // namespace scoresend

namespace testing_support {
class SubmitAccess;
}

// The Submit window: posts both best scores, a real name and the hashed
// password to the score page and shows the page's reply.
class TfmSubmit : public ui::Form {
    Q_OBJECT
public:
    // craftFrames: the craft frames img0 ... img3, which the logo animation
    // shows; back and logo: the Ready Room's photograph and logo. This window
    // shares all of their pictures.
    TfmSubmit(store::Session& session, const std::array<ui::Bitmap, 4>& craftFrames,
              const ui::Picture& back, const ui::Picture& logo);
    ~TfmSubmit() override;

protected:
    void FormShow() override;
    void FormCloseQuery(bool& canClose) override;

private:
    friend class testing_support::SubmitAccess;

    void FormCreate();
    void tmrLogoTimer();
    void sbSubmitClick();
    void sbCloseClick();
    // Posts body to the score page and returns the reply body; throws as the post does.
    std::string post(const scoresend::ServerSettings& server, const std::string& body);

    ui::Picture* imgBack;
    ui::Label* lblName;
    ui::Picture* imgLogoS;
    ui::Picture* imgLogoH;
    ui::Button* sbSubmit;
    ui::Button* sbClose;
    ui::Label* lblNB;
    ui::Edit* edtName;
    ui::Memo* Memo;
    ui::Timer tmrLogo{100, false};

    std::uint32_t logoFrame = 0;

    store::Session& session_;
    std::array<ui::Bitmap, 4> craftFrames_;
    std::unique_ptr<scoresend::HttpClient> http_;
    std::unique_ptr<scoresend::TDESCrypt> crypt_; // the password hash component
    bool posting_ = false;
};

extern TfmSubmit* fmSubmit;
