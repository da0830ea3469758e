#include "uSkar2.h"

#include "game1/Collision.h"
#include "game1/uSkar.h"
#include "store/Session.h"
#include "ui/Fonts.h"
#include "ui/Images.h"

TfmSkar2* fmSkar2 = nullptr;

namespace {

const QColor Grey(128, 128, 128);
const QColor Lime(0, 255, 0);
const QColor Blue(0, 0, 255);
const QColor Maroon(128, 0, 0);

ui::Picture* hiddenHolder(QWidget* parent, const char* name, int left, int top, int height) {
    auto* holder =
        new ui::Picture(parent, QString::fromLatin1(name), QRect(left, top, 65, height));
    holder->hide();
    return holder;
}

} // namespace

TfmSkar2::TfmSkar2(store::Session& session, TfmSkar& game1, ui::Picture& readyRoomLogo)
    : ui::Form(ui::Frame::Fixed, QStringLiteral("Skarrow"), QSize(691, 349), Grey),
      session_(session) {
    setObjectName(QStringLiteral("fmSkar2"));
    setFont(ui::defaultFont());
    setFocusPolicy(Qt::StrongFocus);
    for (int n = 1; n <= 23; ++n)
        new ui::Shape(this, QStringLiteral("shp%1").arg(n), QRect(30 * (n - 1), 25, 31, 200),
                      ui::BrushStyle::Solid, Qt::black);
    shpBlock2 = new ui::Shape(this, QStringLiteral("shpBlock2"), QRect(430, 90, 33, 65),
                              ui::BrushStyle::Cross, Grey, Grey);
    shpBlock1 = new ui::Shape(this, QStringLiteral("shpBlock1"), QRect(380, 90, 33, 65),
                              ui::BrushStyle::Cross, Grey, Grey);
    imgSkar = new ui::Picture(this, QStringLiteral("imgSkar"), QRect(16, 72, 65, 35));
    lblScore = new ui::Label(this, QStringLiteral("lblScore"), QPoint(588, 298),
                             QStringLiteral("Score: 0"), Lime);
    lblBest = new ui::Label(this, QStringLiteral("lblBest"), QPoint(588, 314),
                            QStringLiteral("Best: 0"), Lime);
    hiddenHolder(this, "img2", 144, 240, 35);
    hiddenHolder(this, "img1", 80, 240, 35);
    hiddenHolder(this, "img0", 16, 240, 35);
    hiddenHolder(this, "img3", 208, 240, 35);
    hiddenHolder(this, "imgB0", 336, 240, 45);
    lblEver = new ui::Label(this, QStringLiteral("lblEver"), QPoint(588, 330),
                            QStringLiteral("Best Ever: 0"), Lime);
    hiddenHolder(this, "imgB1", 400, 240, 45);
    hiddenHolder(this, "imgB2", 336, 288, 45);
    hiddenHolder(this, "imgB3", 400, 288, 45);
    hiddenHolder(this, "imgD", 272, 240, 35);
    hiddenHolder(this, "imgD2", 144, 272, 35);
    hiddenHolder(this, "imgD1", 80, 272, 35);
    hiddenHolder(this, "imgD0", 16, 272, 35);
    hiddenHolder(this, "imgD3", 208, 272, 35);
    imgBase = new ui::Picture(this, QStringLiteral("imgBase"), QRect(480, 104, 150, 47));
    imgBase->setImage(ui::loadPicture(QStringLiteral(":/art/base.bmp")));
    imgBase->hide();
    imgLad = new ui::Picture(this, QStringLiteral("imgLad"), QRect(46, 95, 18, 5));
    imgLad->setImage(ui::loadPicture(QStringLiteral(":/art/lad.bmp")));
    imgS = new ui::Picture(this, QStringLiteral("imgS"), QRect(300, 148, 25, 35));
    imgS->setImage(ui::loadPicture(QStringLiteral(":/art/s.bmp")));
    imgSC = new ui::Picture(this, QStringLiteral("imgSC"), QRect(226, 136, 25, 35));
    imgSC->setImage(ui::loadPicture(QStringLiteral(":/art/sc.bmp")));
    imgSC->hide();
    lblSold = new ui::Label(this, QStringLiteral("lblSold"), QPoint(588, 266),
                            QStringLiteral("Soldiers Saved: 0"), Lime);
    lblDist = new ui::Label(this, QStringLiteral("lblDist"), QPoint(588, 282),
                            QStringLiteral("Distance: 0"), Lime);
    lblSSkar = new ui::Label(this, QStringLiteral("lblSSkar"), QPoint(588, 250),
                             QStringLiteral("Soldiers in Hawk: 0"), Lime);
    lblGR = new ui::Label(this, QStringLiteral("lblGR"), QPoint(200, 96),
                          QStringLiteral("(Hold down mouse button)"), Blue);
    QFont courier(QStringLiteral("Courier New"));
    courier.setPixelSize(21);
    courier.setBold(true);
    lblGR->setFont(courier);
    lblGR->setAlignment(Qt::AlignHCenter);
    lblGR->adjustSize();
    lblGR->hide();
    lblWC = new ui::Label(this, QStringLiteral("lblWC"), QPoint(451, 329),
                          QStringLiteral("Wire Cutters: Enabled"), Maroon);
    lblWC->setFont(ui::defaultFont(true));
    lblWC->adjustSize();
    lblWC->setSwallowsMouse(true);
    lblWC->hide();
    tmrV.onTimer = [this] { tmrVTimer(); };
    tmrH.onTimer = [this] { tmrHTimer(); };
    FormCreate(game1, readyRoomLogo);
}

void TfmSkar2::FormCreate(TfmSkar& game1, ui::Picture& readyRoomLogo) {
    // Seventeen copies, in this order; the Game 1 sources never change after.
    auto from = [&game1](const char* name) -> const ui::Picture& {
        return *game1.picture(QString::fromLatin1(name));
    };
    auto into = [this](const char* name) { return picture(QString::fromLatin1(name)); };
    readyRoomLogo.assign(from("img0"));
    game1.imgSkar->assign(from("img0"));
    game1.picture(QStringLiteral("imgD0"))->assign(from("img0"));
    imgSkar->assign(from("img0"));
    into("img0")->assign(from("img0"));
    into("img1")->assign(from("img1"));
    into("img2")->assign(from("img2"));
    into("img3")->assign(from("img3"));
    into("imgB0")->assign(from("imgB0"));
    into("imgB1")->assign(from("imgB1"));
    into("imgB2")->assign(from("imgB2"));
    into("imgB3")->assign(from("imgB3"));
    into("imgD")->assign(from("imgD"));
    into("imgD0")->assign(from("img0"));
    into("imgD1")->assign(from("imgD1"));
    into("imgD2")->assign(from("imgD2"));
    into("imgD3")->assign(from("imgD3"));
}

ui::Shape* TfmSkar2::shape(const QString& name) const {
    return findChild<ui::Shape*>(name, Qt::FindDirectChildrenOnly);
}

ui::Picture* TfmSkar2::picture(const QString& name) const {
    return findChild<ui::Picture*>(name, Qt::FindDirectChildrenOnly);
}

// The game itself comes next; until then a visit only shows the field.
void TfmSkar2::Reset() {}
void TfmSkar2::EndGame() {}
void TfmSkar2::tmrVTimer() {}
void TfmSkar2::tmrHTimer() {}
void TfmSkar2::FormShow() {}
void TfmSkar2::FormKeyUp(int) {}

void TfmSkar2::FormCloseQuery(bool& canClose) { canClose = false; }

void TfmSkar2::FormMouseDown(Qt::MouseButton button) {
    if (button == Qt::LeftButton)
        buttonUp = false;
}

void TfmSkar2::FormMouseUp(Qt::MouseButton button) {
    if (button == Qt::LeftButton)
        buttonUp = true;
}
