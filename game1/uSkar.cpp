#include "uSkar.h"

#include "Collision.h"
#include "store/Session.h"
#include "ui/Fonts.h"
#include "ui/Images.h"

TfmSkar* fmSkar = nullptr;

namespace {

const QColor Grey(128, 128, 128);
const QColor Lime(0, 255, 0);

// Hidden holders of the craft's frames: name, picture file, left, top, height.
struct Holder {
    const char* name;
    const char* file;
    int left, top, height;
};
constexpr Holder Holders[] = {
    {"img2", ":/art/img2.bmp", 144, 240, 35}, {"img1", ":/art/img1.bmp", 80, 240, 35},
    {"img0", ":/art/img0.bmp", 16, 240, 35},  {"img3", ":/art/img3.bmp", 208, 240, 35},
    {"imgB0", ":/art/imgB0.bmp", 336, 240, 45}, {"imgB1", ":/art/imgB1.bmp", 400, 240, 45},
    {"imgB2", ":/art/imgB2.bmp", 336, 288, 45}, {"imgB3", ":/art/imgB3.bmp", 400, 288, 45},
    {"imgD", ":/art/imgD.bmp", 272, 240, 35},   {"imgD2", ":/art/imgD2.bmp", 144, 272, 35},
    {"imgD1", ":/art/imgD1.bmp", 80, 272, 35},  {"imgD0", nullptr, 16, 272, 35},
    {"imgD3", ":/art/imgD3.bmp", 208, 272, 35},
};

} // namespace

TfmSkar::TfmSkar(store::Session& session)
    : ui::Form(ui::Frame::Fixed, QStringLiteral("Skarrow"), QSize(691, 349), Grey),
      session_(session) {
    setObjectName(QStringLiteral("fmSkar"));
    setFont(ui::defaultFont());
    for (int n = 23; n >= 1; --n)
        new ui::Shape(this, QStringLiteral("shp%1").arg(n), QRect(30 * (n - 1), 25, 31, 200),
                      ui::BrushStyle::Solid, Qt::black);
    imgSkar = new ui::Picture(this, QStringLiteral("imgSkar"), QRect(16, 72, 65, 35));
    lblScore = new ui::Label(this, QStringLiteral("lblScore"), QPoint(596, 298),
                             QStringLiteral("Score: 0"), Lime);
    shpBlock1 = new ui::Shape(this, QStringLiteral("shpBlock1"), QRect(380, 90, 33, 65),
                              ui::BrushStyle::Cross, Grey, Grey);
    shpBlock2 = new ui::Shape(this, QStringLiteral("shpBlock2"), QRect(430, 90, 33, 65),
                              ui::BrushStyle::Cross, Grey, Grey);
    lblBest = new ui::Label(this, QStringLiteral("lblBest"), QPoint(596, 314),
                            QStringLiteral("Best: 0"), Lime);
    lblEver = new ui::Label(this, QStringLiteral("lblEver"), QPoint(596, 330),
                            QStringLiteral("Best Ever: 0"), Lime);
    for (const Holder& h : Holders) {
        auto* holder = new ui::Picture(this, QString::fromLatin1(h.name),
                                       QRect(h.left, h.top, 65, h.height));
        if (h.file)
            holder->setImage(ui::loadPicture(QString::fromLatin1(h.file)));
        holder->hide();
    }
    tmrV.onTimer = [this] { tmrVTimer(); };
    tmrH.onTimer = [this] { tmrHTimer(); };
}

ui::Shape* TfmSkar::shape(const QString& name) const {
    return findChild<ui::Shape*>(name, Qt::FindDirectChildrenOnly);
}

ui::Picture* TfmSkar::picture(const QString& name) const {
    return findChild<ui::Picture*>(name, Qt::FindDirectChildrenOnly);
}

// The game itself comes next; until then a visit only shows the field.
void TfmSkar::Reset() {}
void TfmSkar::EndGame() {}
void TfmSkar::tmrVTimer() {}
void TfmSkar::tmrHTimer() {}
void TfmSkar::FormShow() {}

void TfmSkar::FormCloseQuery(bool& canClose) { canClose = false; }

void TfmSkar::FormMouseDown(Qt::MouseButton button) {
    if (button == Qt::LeftButton)
        buttonUp = false;
}

void TfmSkar::FormMouseUp(Qt::MouseButton button) {
    if (button == Qt::LeftButton)
        buttonUp = true;
}
