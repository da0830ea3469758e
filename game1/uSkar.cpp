#include "uSkar.h"

#include "Collision.h"
#include "Play.h"
#include "store/Session.h"
#include "store/StoreConstants.h"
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
    {"img2", ":/art/img2.bmp", 144, 240, 35},   {"img1", ":/art/img1.bmp", 80, 240, 35},
    {"img0", ":/art/img0.bmp", 16, 240, 35},    {"img3", ":/art/img3.bmp", 208, 240, 35},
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
        auto* holder =
            new ui::Picture(this, QString::fromLatin1(h.name), QRect(h.left, h.top, 65, h.height));
        if (h.file)
            holder->setImage(ui::loadPicture(QString::fromLatin1(h.file)));
        holder->hide();
    }
    cave_ = game::NamedControls(*this);
    tmrV.onTimer = [this] { tmrVTimer(); };
    tmrH.onTimer = [this] { tmrHTimer(); };
}

ui::Shape* TfmSkar::shape(const QString& name) const {
    return findChild<ui::Shape*>(name, Qt::FindDirectChildrenOnly);
}

ui::Picture* TfmSkar::picture(const QString& name) const {
    return findChild<ui::Picture*>(name, Qt::FindDirectChildrenOnly);
}

namespace {

void setTop(QWidget& control, int top) {
    control.move(control.x(), top);
}
void setHeight(QWidget& control, int height) {
    control.resize(control.width(), height);
}

} // namespace

void TfmSkar::Reset() {
    // tmrH first: at an instant where both are due, the timer started first is
    // served first, so the run's first scroll moves block 1 off its parked
    // place (Left 0, across the craft) before the first vertical tick tests it.
    tmrH.setEnabled(true);
    tmrV.setEnabled(true);
    vSpeed = 5;
    buttonUp = true;
    alive = true;
    caveRising = game::drawCaveRising();
    game::parkCave(cave_, *shpBlock1, *shpBlock2, 1080, *imgSkar);
    lblScore->setCaption(QStringLiteral("Score: 0"));
    score = 0;
    frame = 0;
}

void TfmSkar::EndGame() {
    tmrH.setInterval(200); // restarts its count: the next scroll is 200 ms away
    alive = false;
    frame = 0;
}

void TfmSkar::tmrVTimer() {
    // A crashed craft always falls faster, button or not.
    vSpeed = game::nextSpeed(vSpeed, buttonUp || !alive);
    setTop(*imgSkar, imgSkar->y() + vSpeed);

    // Only shp1 ... shp3 lie under the craft (x 16 ... 81); the blocks count
    // whether they are shown or not.
    if (alive) {
        if (game::Hit(*imgSkar, *cave_.columns[1]) || game::Hit(*imgSkar, *cave_.columns[2]) ||
            game::Hit(*imgSkar, *cave_.columns[3]) || game::BHit(*imgSkar, *shpBlock1) ||
            game::BHit(*imgSkar, *shpBlock2))
            EndGame();
        return;
    }
    if (game::EHit(*imgSkar, *cave_.columns[1]) || game::EHit(*imgSkar, *cave_.columns[2]) ||
        game::EHit(*imgSkar, *cave_.columns[3]) || game::BVHit(*imgSkar, *shpBlock1) ||
        game::BVHit(*imgSkar, *shpBlock2)) {
        tmrV.setEnabled(false);
        frame = -1;
        setTop(*imgSkar, imgSkar->y() - 5);
    }
}

void TfmSkar::tmrHTimer() {
    if (tmrV.enabled())
        scroll();
    else
        explode();
}

void TfmSkar::scroll() {
    // Nothing is painted while the cave and the blocks move; the window is
    // painted once, whole, after them (see the end of the moves).
    setUpdatesEnabled(false);
    shpBlock1->show();
    if (shpBlock2->x() <= BlockEntry)
        shpBlock2->show();

    const int step = game::drawStep(7);

    game::shiftCave(cave_);
    game::driftCave(*cave_.columns[Columns], caveRising, step);

    for (ui::Shape* block : {shpBlock1, shpBlock2}) {
        if (block->x() == BlockEntry)
            setTop(*block, 14 * step);
    }
    for (ui::Shape* block : {shpBlock1, shpBlock2})
        block->move(block->x() - 30, block->y());
    for (ui::Shape* block : {shpBlock1, shpBlock2}) {
        if (block->x() == -30)
            block->move(BlockEntry, block->y());
    }

    // The whole window at once, in the paint that ends this pass of the event
    // loop: the moves above, the labels and frame below and the vertical tick
    // of the same instant all show in one frame.
    setUpdatesEnabled(true);
    update();

    if (alive)
        score += 30;
    game::showScore(score, *lblScore, *lblBest, *lblEver);

    frame = game::nextFrame(frame);
    imgSkar->assign(alive ? *cave_.rotor[frame] : *cave_.falling[frame]);
}

void TfmSkar::explode() {
    setHeight(*imgSkar, 45);
    ++frame;
    if (frame < 4) {
        imgSkar->assign(*cave_.fireball[frame]);
        return;
    }
    imgSkar->assign(*cave_.wreck);
    setHeight(*imgSkar, 35);
    tmrH.setEnabled(false);
    tmrH.setInterval(100);

    if (game::retryOrLeave(session_, *this, *lblEver, storedBest, "Score1", store::Score1Mask))
        Reset();
}

void TfmSkar::FormShow() {
    // Qt paints every window double-buffered already.
    storedBest = game::readStoredBest(session_, "Score1", store::Score1Mask);
    lblEver->setCaption(QStringLiteral("Best Ever: %1").arg(storedBest));
    Reset();
}

void TfmSkar::FormCloseQuery(bool& canClose) {
    canClose = false;
}

void TfmSkar::FormMouseDown(Qt::MouseButton button) {
    if (button == Qt::LeftButton)
        buttonUp = false;
}

void TfmSkar::FormMouseUp(Qt::MouseButton button) {
    if (button == Qt::LeftButton)
        buttonUp = true;
}
