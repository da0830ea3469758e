// SPDX-License-Identifier: GPL-3.0-or-later
#include "uSubmit.h"

#include "common/Protocol.h"
#include "common/ReplayUpload.h"
#include "store/ReplayShelf.h"
#include "store/Session.h"
#include "store/StoreConstants.h"
#include "submit/FormBody.h"
#include "submit/HttpClient.h"
#include "submit/ReplaySend.h"
#include "submit/ServerSettings.h"
#include "submit/UDESCryp.h"
#include "ui/Dialogs.h"
#include "ui/Paths.h"

#include <QEventLoop>
#include <QFontMetrics>
#include <QGuiApplication>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

TfmSubmit* fmSubmit = nullptr;

namespace scoresend {

// The window as a thread that sends replays reaches it: each call is queued
// to the window's thread, and dropped once the window is gone.
class ReplayOutbox {
public:
    explicit ReplayOutbox(TfmSubmit* window) : window_(window) {}

    // call(TfmSubmit&), later on the window's thread.
    template <typename Call> void deliver(Call call) {
        const std::lock_guard lock(mutex_);
        if (window_ != nullptr)
            QMetaObject::invokeMethod(
                window_, [window = window_, call = std::move(call)] { call(*window); },
                Qt::QueuedConnection);
    }
    // The window's destructor: nothing more reaches it.
    void close() {
        const std::lock_guard lock(mutex_);
        window_ = nullptr;
    }

private:
    std::mutex mutex_;
    TfmSubmit* window_;
};

} // namespace scoresend

namespace {

constexpr int Games = 2;
// A game's text while its replay is on its way.
const QString Sending = QStringLiteral("sending\u2026");
// The label's width: the window's, less its margins (Close's).
constexpr int ReplaysWidth = 209;

// One game's replay as the thread sends it.
struct ReplayJob {
    int game;
    std::vector<std::uint8_t> file;
};

// While a post is under way: the flag set, and the pointer showing the wait.
class PostUnderWay {
public:
    explicit PostUnderWay(bool& flag) : flag_(flag) {
        flag_ = true;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~PostUnderWay() {
        QGuiApplication::restoreOverrideCursor();
        flag_ = false;
    }
    PostUnderWay(const PostUnderWay&) = delete;
    PostUnderWay& operator=(const PostUnderWay&) = delete;

private:
    bool& flag_;
};

// Sends each job's file in turn, and reports what became of it.
void SendEach(scoresend::HttpClient& http, const scoresend::ServerSettings& server,
              const std::vector<ReplayJob>& jobs,
              const std::function<void(int game, const std::string& text)>& report) {
    // One failed exchange stands for the rest: they go to the same server,
    // and each would take one more look-up place.
    std::string failed;
    for (const ReplayJob& job : jobs) {
        std::string text = failed;
        if (failed.empty()) {
            try {
                text = scoresend::VerdictText(http.send(
                    server.host, server.port, scoresend::ReplayPath, scoresend::ReplayType,
                    std::string_view(reinterpret_cast<const char*>(job.file.data()),
                                     job.file.size())));
            } catch (const scoresend::HttpError& e) {
                text = failed = scoresend::NotSentText(e.reason());
            } catch (const std::exception& e) {
                text = failed = scoresend::NotSentText(e.what());
            }
        }
        report(job.game, text);
    }
}

} // namespace

TfmSubmit::TfmSubmit(store::Session& session, const ui::LogoArt& art)
    : ui::Form(ui::Frame::None, QStringLiteral("Ready Room"), QSize(225, 275), Qt::black),
      session_(session), http_(std::make_shared<scoresend::HttpClient>()),
      outbox_(std::make_shared<scoresend::ReplayOutbox>(this)) {
    setObjectName(QStringLiteral("fmSubmit"));
    // The craft shows from the first tick, once the window is shown.
    header = new ui::LogoHeader(this, art, ui::LogoStart::AtFirstTick);
    lblName = new ui::Label(this, QStringLiteral("lblName"), QPoint(40, 128),
                            QStringLiteral("Real Name:"));
    sbSubmit = new ui::Button(this, QStringLiteral("sbSubmit"), QRect(80, 168, 65, 25),
                              QStringLiteral("Submit"));
    sbClose = new ui::Button(this, QStringLiteral("sbClose"), QRect(8, 240, 209, 25),
                             QStringLiteral("Close"));
    lblNB = new ui::Label(
        this, QStringLiteral("lblNB"), QPoint(8, 200),
        QStringLiteral("NB: You must have an open internet connection to submit high scores"));
    edtName = new ui::Edit(this, QStringLiteral("edtName"), 50);
    edtName->setGeometry(32, 144, 161, 21);
    edtName->setRedOnWhite();
    Memo = new ui::Memo(this, QStringLiteral("Memo"), QRect(184, 48, 25, 25));
    lblReplays = new ui::Label(this, QStringLiteral("lblReplays"), QPoint(8, 228), QString());
    QFont small = lblReplays->font();
    small.setPixelSize(10);
    lblReplays->setFont(small);
    setTabOrder(edtName, Memo);

    sbSubmit->onClick([this] { sbSubmitClick(); });
    sbClose->onClick([this] { sbCloseClick(); });
    FormCreate();
}

// A thread still sending replays goes on without the window.
TfmSubmit::~TfmSubmit() {
    outbox_->close();
}

void TfmSubmit::FormCreate() {
    crypt_ = std::make_unique<scoresend::TDESCrypt>();
    lblNB->setCaption(
        QStringLiteral("NB: You must have an open internet\r\nconnection to submit high scores"));
}

void TfmSubmit::FormShow() {
    header->tmrLogo.setEnabled(true);
}

void TfmSubmit::sbSubmitClick() {
    if (posting_)
        return;
    if (edtName->bytes().empty()) {
        ui::messageBox(this, ui::MsgKind::Error, QStringLiteral("Please enter your real name"));
        return;
    }
    if (!waitForReplays())
        return;
    const scoresend::ServerSettings server = scoresend::ServerSettings::load(ui::settingsFile());
    // A Host that cannot be used fails here, as a network error would,
    // before anything is read, hashed or sent.
    server.requireHost();
    const std::array<std::int32_t, Games> bests{
        store::ReadBest(session_, "Score1", store::Score1Mask),
        store::ReadBest(session_, "Score2", store::Score2Mask)};
    const std::int32_t score1 = bests[0] ^ server.score1SendMask;
    const std::int32_t score2 = bests[1] ^ server.score2SendMask;
    crypt_->SetInput(session_.password());
    crypt_->SetSalt(scoresend::HashSalt);
    crypt_->Execute();
    const std::string body = scoresend::FormBody(session_.userName(), crypt_->Output(),
                                                 edtName->bytes(), score1, score2);
    Memo->setPlainText(QString::fromLatin1(body.data(), static_cast<qsizetype>(body.size())));
    // The post sends what the memo holds; a failure leaves the handler and
    // reaches the error box with the window as it was.
    const QByteArray posted = Memo->toPlainText().toLatin1();
    replayTexts_ = {};
    showReplays();
    const std::string reply = post(server, posted.toStdString());
    // The replays go while the player reads the reply.
    sendReplays(server, bests);
    ui::messageBox(this, ui::MsgKind::Information,
                   QString::fromLatin1(reply.data(), static_cast<qsizetype>(reply.size())));
}

// The exchange runs on a thread of its own while this handler waits in a
// local event loop, as a modal box does: the window goes on painting and its
// logo turning, and Submit and Close do nothing until the answer.
std::string TfmSubmit::post(const scoresend::ServerSettings& server, const std::string& body) {
    const PostUnderWay underWay(posting_);
    QEventLoop loop;
    std::string reply;
    std::exception_ptr failure;
    std::thread exchange([&] {
        try {
            reply = http_->post(server.host, server.port, scoresend::SubmitPath, body);
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // Only an application that is ending leaves the loop early; the post
    // ends by its own deadline.
    exchange.join();
    if (failure)
        std::rethrow_exception(failure);
    return reply;
}

void TfmSubmit::sendReplays(const scoresend::ServerSettings& server,
                            std::array<std::int32_t, Games> bests) {
    const store::ReplayShelf shelf(session_.scores());
    const std::string user = session_.userName();
    std::vector<ReplayJob> jobs;
    for (int game = 1; game <= Games; ++game) {
        // A game without a best posted has nothing to show for it.
        if (bests[game - 1] <= 0)
            continue;
        scoresend::KeptBest kept = scoresend::FindKeptBest(
            shelf.PathOf(game, store::ReplayShelf::Kind::Best, user), game, bests[game - 1]);
        if (kept.notSent) {
            replayTexts_[game - 1] = QString::fromStdString(*kept.notSent);
        } else {
            replayTexts_[game - 1] = Sending;
            jobs.push_back({game, std::move(kept.file)});
        }
    }
    showReplays();
    if (jobs.empty())
        return;

    const int run = ++replayRun_;
    sendingReplays_ = true;
    // The thread owns what it uses: Close leaves it behind, and the window
    // may be gone before it ends.
    auto send = [http = http_, outbox = outbox_, server, jobs = std::move(jobs), run] {
        SendEach(*http, server, jobs, [&](int game, const std::string& text) {
            outbox->deliver([run, game, shown = QString::fromStdString(text)](TfmSubmit& window) {
                window.replayAnswered(run, game, shown);
            });
        });
        outbox->deliver([](TfmSubmit& window) { window.replaysDone(); });
    };
    try {
        std::thread(std::move(send)).detach();
    } catch (const std::system_error& e) {
        sendingReplays_ = false;
        for (QString& text : replayTexts_) {
            if (text == Sending)
                text = QString::fromStdString(scoresend::NotSentText(e.what()));
        }
        showReplays();
    }
}

bool TfmSubmit::waitForReplays() {
    if (!sendingReplays_)
        return true;
    const PostUnderWay underWay(posting_);
    QEventLoop loop;
    replayWait_ = &loop;
    loop.exec();
    replayWait_ = nullptr;
    return !sendingReplays_;
}

void TfmSubmit::replayAnswered(int run, int game, const QString& text) {
    if (run != replayRun_)
        return;
    replayTexts_[game - 1] = text;
    showReplays();
}

void TfmSubmit::replaysDone() {
    sendingReplays_ = false;
    if (replayWait_ != nullptr)
        replayWait_->quit();
}

// "Game 1: verified \u00B7 Game 2: no replay", on one line within the window.
QString TfmSubmit::replaysLine() const {
    QStringList parts;
    for (int game = 1; game <= Games; ++game) {
        if (!replayTexts_[game - 1].isEmpty())
            parts << QStringLiteral("Game ") + QString::number(game) + QStringLiteral(": ") +
                         replayTexts_[game - 1];
    }
    return parts.join(QStringLiteral(" \u00B7 "));
}

// Elided to the label's room: a refusal's reason may be long.
void TfmSubmit::showReplays() {
    lblReplays->setCaption(
        QFontMetrics(lblReplays->font()).elidedText(replaysLine(), Qt::ElideRight, ReplaysWidth));
}

void TfmSubmit::sbCloseClick() {
    if (posting_)
        return;
    // A send under way is left to end by itself, unseen.
    ++replayRun_;
    replayTexts_ = {};
    showReplays();
    hide();
    session_.showReadyRoom();
}

// The window manager's close command (Alt+F4) would otherwise hide the only
// visible window and end the game; it leaves the way Close does.
void TfmSubmit::FormCloseQuery(bool& canClose) {
    canClose = false;
    sbCloseClick();
}
