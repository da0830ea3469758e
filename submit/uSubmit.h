// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/Button.h"
#include "ui/Edit.h"
#include "ui/Form.h"
#include "ui/Label.h"
#include "ui/LogoHeader.h"
#include "ui/Memo.h"

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace store {
class Session;
}
namespace scoresend {
class HttpClient;
class ReplayOutbox;
class TDESCrypt;
struct ServerSettings;
} // namespace scoresend

class QEventLoop;

namespace testing_support {
class SubmitAccess;
}

// The Submit window: posts both best scores, a real name and the hashed
// password to the score page and shows the page's reply; then sends the kept
// best run of each score posted, on a thread of its own, and shows in
// lblReplays what became of each.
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
    // Starts sending the kept best of each game whose posted best (by game,
    // unmasked) is above 0.
    void sendReplays(const scoresend::ServerSettings& server, std::array<std::int32_t, 2> bests);
    // Waits while replays of an earlier Submit are being sent; false when the
    // application is ending instead.
    bool waitForReplays();
    // What became of game's replay in run `run` (on the window's thread).
    void replayAnswered(int run, int game, const QString& text);
    void replaysDone();
    // "Game 1: verified · Game 2: no replay": what the label shows, unclipped.
    QString replaysLine() const;
    void showReplays();

    // imgBack, imgLogoS, imgLogoH and tmrLogo.
    ui::LogoHeader* header;
    ui::Label* lblName;
    ui::Button* sbSubmit;
    ui::Button* sbClose;
    ui::Label* lblNB;
    ui::Edit* edtName;
    ui::Memo* Memo;
    // What became of the replays sent, one line between lblNB and Close.
    ui::Label* lblReplays;

    store::Session& session_;
    // Shared with a thread that sends replays, which may outlive the window.
    std::shared_ptr<scoresend::HttpClient> http_;
    std::unique_ptr<scoresend::TDESCrypt> crypt_; // the password hash component
    bool posting_ = false;

    // The window as the replays' thread reaches it, until it goes.
    std::shared_ptr<scoresend::ReplayOutbox> outbox_;
    // Each start of a send, and each Close, which leaves the one under way
    // behind, makes a new run; answers of any other run are not shown.
    int replayRun_ = 0;
    bool sendingReplays_ = false;
    QEventLoop* replayWait_ = nullptr;
    // Per game, what the label shows of it; empty: nothing.
    std::array<QString, 2> replayTexts_;
};

extern TfmSubmit* fmSubmit;
