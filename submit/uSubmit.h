// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/Button.h"
#include "ui/Edit.h"
#include "ui/Form.h"
#include "ui/Label.h"
#include "ui/LogoHeader.h"
#include "ui/Memo.h"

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
    // art: the Ready Room's photograph, logo and craft frames, whose pictures
    // this window shares.
    TfmSubmit(store::Session& session, const ui::LogoArt& art);
    ~TfmSubmit() override;

protected:
    void FormShow() override;
    void FormCloseQuery(bool& canClose) override;

private:
    friend class testing_support::SubmitAccess;

    void FormCreate();
    void sbSubmitClick();
    void sbCloseClick();
    // Posts body to the score page and returns the reply body; throws as the post does.
    std::string post(const scoresend::ServerSettings& server, const std::string& body);

    // imgBack, imgLogoS, imgLogoH and tmrLogo.
    ui::LogoHeader* header;
    ui::Label* lblName;
    ui::Button* sbSubmit;
    ui::Button* sbClose;
    ui::Label* lblNB;
    ui::Edit* edtName;
    ui::Memo* Memo;

    store::Session& session_;
    std::unique_ptr<scoresend::HttpClient> http_;
    std::unique_ptr<scoresend::TDESCrypt> crypt_; // the password hash component
    bool posting_ = false;
};

extern TfmSubmit* fmSubmit;
