// SPDX-License-Identifier: GPL-3.0-or-later
#include "uSubmit.h"

#include "common/Protocol.h"
#include "store/Session.h"
#include "store/StoreConstants.h"
#include "submit/FormBody.h"
#include "submit/HttpClient.h"
#include "submit/ServerSettings.h"
#include "submit/UDESCryp.h"
#include "ui/Dialogs.h"
#include "ui/Paths.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <exception>
#include <thread>

TfmSubmit* fmSubmit = nullptr;

namespace {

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

} // namespace

TfmSubmit::TfmSubmit(store::Session& session, const ui::LogoArt& art)
    : ui::Form(ui::Frame::None, QStringLiteral("Ready Room"), QSize(225, 275), Qt::black),
      session_(session), http_(std::make_unique<scoresend::HttpClient>()) {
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
    QPalette edit = edtName->palette();
    edit.setColor(QPalette::Base, Qt::white);
    edit.setColor(QPalette::Text, Qt::red);
    edtName->setPalette(edit);
    Memo = new ui::Memo(this, QStringLiteral("Memo"), QRect(184, 48, 25, 25));
    setTabOrder(edtName, Memo);

    sbSubmit->onClick([this] { sbSubmitClick(); });
    sbClose->onClick([this] { sbCloseClick(); });
    FormCreate();
}

TfmSubmit::~TfmSubmit() = default;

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
    const scoresend::ServerSettings server = scoresend::ServerSettings::load(ui::settingsFile());
    // A Host that cannot be used fails here, as a network error would,
    // before anything is read, hashed or sent.
    server.requireHost();
    const std::int32_t score1 =
        store::ReadBest(session_, "Score1", store::Score1Mask) ^ server.score1SendMask;
    const std::int32_t score2 =
        store::ReadBest(session_, "Score2", store::Score2Mask) ^ server.score2SendMask;
    crypt_->SetInput(session_.password());
    crypt_->SetSalt(scoresend::HashSalt);
    crypt_->Execute();
    const std::string body = scoresend::FormBody(session_.userName(), crypt_->Output(),
                                                 edtName->bytes(), score1, score2);
    Memo->setPlainText(QString::fromLatin1(body.data(), static_cast<qsizetype>(body.size())));
    // The post sends what the memo holds; a failure leaves the handler and
    // reaches the error box with the window as it was.
    const QByteArray posted = Memo->toPlainText().toLatin1();
    const std::string reply = post(server, posted.toStdString());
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

void TfmSubmit::sbCloseClick() {
    if (posting_)
        return;
    hide();
    session_.showReadyRoom();
}

// The window manager's close command (Alt+F4) would otherwise hide the only
// visible window and end the game; it leaves the way Close does.
void TfmSubmit::FormCloseQuery(bool& canClose) {
    canClose = false;
    sbCloseClick();
}
