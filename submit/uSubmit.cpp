#include "uSubmit.h"

#include "store/Session.h"
#include "ui/Fonts.h"
#include "ui/Images.h"

TfmSubmit* fmSubmit = nullptr;

TfmSubmit::TfmSubmit(store::Session& session, std::array<const ui::Picture*, 4> craftFrames)
    : ui::Form(ui::Frame::None, QStringLiteral("Ready Room"), QSize(225, 275), Qt::black),
      session_(session), craftFrames_(craftFrames) {
    setObjectName(QStringLiteral("fmSubmit"));
    setFont(ui::defaultFont());
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::red);
    pal.setColor(QPalette::ButtonText, Qt::red);
    setPalette(pal);

    imgBack = new ui::Picture(this, QStringLiteral("imgBack"), QRect(0, 0, 225, 113), true, false);
    imgBack->setImage(ui::loadPicture(QStringLiteral(":/art/back.jpg")));
    lblName = new ui::Label(this, QStringLiteral("lblName"), QPoint(40, 128),
                            QStringLiteral("Real Name:"));
    imgLogoS = new ui::Picture(this, QStringLiteral("imgLogoS"), QRect(64, 8, 81, 105), false);
    imgLogoS->setImage(ui::loadPicture(QStringLiteral(":/art/logo.bmp")));
    imgLogoH = new ui::Picture(this, QStringLiteral("imgLogoH"), QRect(40, 16, 129, 65), false);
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

    tmrLogo.onTimer = [this] { tmrLogoTimer(); };
    sbSubmit->onClick([this] { sbSubmitClick(); });
    sbClose->onClick([this] { sbCloseClick(); });
    FormCreate();
}

void TfmSubmit::FormCreate() {
    lblNB->setCaption(
        QStringLiteral("NB: You must have an open internet\r\nconnection to submit high scores"));
}

void TfmSubmit::FormShow() { tmrLogo.setEnabled(true); }

void TfmSubmit::tmrLogoTimer() {
    logoFrame = logoFrame >= 3 ? 0 : logoFrame + 1;
    imgLogoH->assign(*craftFrames_[logoFrame]);
}

// The post itself comes with the submission work.
void TfmSubmit::sbSubmitClick() {}

void TfmSubmit::sbCloseClick() {
    hide();
    session_.showReadyRoom();
}
