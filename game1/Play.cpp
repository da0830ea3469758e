/*
 * Runs the steps of a game directly on the window's controls: it parks the cave and craft, scrolls
 * the columns, updates the score captions and handles the end of a run. NamedControls looks the
 * controls up by object name, and parkCave and shiftCave then work through its pointers. The
 * captions also hold state: showScore raises the best scores in them, and saveBest reads the
 * number back from the label. retryOrLeave ties the end together, saving and leaving only when the
 * player does not retry.
 */
#include "Play.h"

#include "store/Codecs.h"
#include "store/ScoreFile.h"
#include "store/Session.h"
#include "ui/Dialogs.h"
#include "ui/Errors.h"
#include "ui/Label.h"
#include "ui/Picture.h"
#include "ui/Random.h"
#include "ui/Shape.h"

#include <algorithm>

namespace game {

namespace {

template <class Control> Control* child(const QWidget& window, const QString& name) {
    return window.findChild<Control*>(name, Qt::FindDirectChildrenOnly);
}

} // namespace

// columns[0] stays null, so an index equals the number in the shape's name. A name with no
// matching direct child leaves a null pointer.
NamedControls::NamedControls(const QWidget& window) {
    for (int n = 1; n <= Columns; ++n)
        columns[n] = child<ui::Shape>(window, QStringLiteral("shp%1").arg(n));
    for (int n = 0; n < Frames; ++n) {
        rotor[n] = child<ui::Picture>(window, QStringLiteral("img%1").arg(n));
        falling[n] = child<ui::Picture>(window, QStringLiteral("imgD%1").arg(n));
        fireball[n] = child<ui::Picture>(window, QStringLiteral("imgB%1").arg(n));
    }
    wreck = child<ui::Picture>(window, QStringLiteral("imgD"));
}

std::int32_t captionNumber(const ui::Label& label, int from) {
    // For "Best: 120" and from 7 the text is "120".
    const QByteArray text = label.caption().mid(from - 1).toLatin1();
    std::int32_t value = 0;
    if (!store::TryParseInt32(std::string_view(text.constData(), text.size()), value))
        return 0;
    return value;
}

int drawStep(int divisor) {
    const int n = ui::Random::current().below(999'999'999);
    // With n = 123,456,789 and divisor 7 this is 89 / 7 = 12. The steps run from 0 to 14 for 7,
    // and from 0 to 12 for 8.
    return (n % 100) / divisor;
}

void parkCave(const NamedControls& cave, ui::Shape& block1, ui::Shape& block2, int block2Left,
              ui::Picture& craft) {
    block1.move(0, block1.y());
    block2.move(block2Left, block2.y());
    block1.hide();
    block2.hide();
    for (int n = 1; n <= NamedControls::Columns; ++n)
        cave.columns[n]->move(cave.columns[n]->x(), 25);
    craft.move(craft.x(), 72);
    craft.resize(craft.width(), 35);
    craft.assign(*cave.rotor[0]);
}

int nextSpeed(int vSpeed, bool sink) {
    return std::clamp(vSpeed + (sink ? 5 : -4), -9, 12);
}

void shiftCave(const NamedControls& cave) {
    // Left to right, so each top is read before it is overwritten; the other way round, the last
    // top would spread to every column. The last column keeps its own.
    for (int k = 1; k < NamedControls::Columns; ++k)
        cave.columns[k]->move(cave.columns[k]->x(), cave.columns[k + 1]->y());
}

void driftCave(ui::Shape& newest, bool& caveRising, int step) {
    if (step >= 7 && step <= 9)
        caveRising = !caveRising;
    // The bounds come after the turn and overrule it. They look at the top before the move, so it
    // can pass them for one scroll: rising from 11 by 12 gives -1, and the next call sends it
    // down.
    if (newest.y() <= 10)
        caveRising = false;
    if (newest.y() >= 150)
        caveRising = true;
    newest.move(newest.x(), caveRising ? newest.y() - step : newest.y() + step);
}

void showScore(std::int32_t score, ui::Label& lblScore, ui::Label& lblBest, ui::Label& lblEver) {
    lblScore.setCaption(QStringLiteral("Score: %1").arg(score));
    if (captionNumber(lblBest, 7) < score)
        lblBest.setCaption(QStringLiteral("Best: %1").arg(score));
    if (captionNumber(lblEver, 12) < score)
        lblEver.setCaption(QStringLiteral("Best Ever: %1").arg(score));
}

int nextFrame(int frame) {
    return frame >= 0 && frame <= 2 ? frame + 1 : 0;
}

bool drawCaveRising() {
    return ui::Random::current().below(9) >= 5;
}

std::int32_t readStoredBest(store::Session& session, const char* key, std::int32_t mask) {
    return store::ReadBest(session, key, mask);
}

bool askRetry(QWidget* parent) {
    return ui::messageBox(parent, ui::MsgKind::Information, QStringLiteral("You Died\r\n\r\nHaHa"),
                          {ui::MsgButton::Abort, ui::MsgButton::Retry},
                          ui::MsgButton::Retry) == ui::MsgButton::Retry;
}

void saveBest(store::Session& session, QWidget*, const ui::Label& lblEver, std::int32_t storedBest,
              const char* key, std::int32_t mask) {
    // Character 11 of "Best Ever: 120" is the blank before the number, which the parser allows;
    // showScore reads from 12, the first digit.
    const std::int32_t best = captionNumber(lblEver, 11);
    // An equal best is not written again.
    if (best <= storedBest)
        return;
    const std::string user = session.userName();
    try {
        session.scores().WriteString(
            user, key, store::SealScore(std::min(best, store::MaxSealable), mask, user));
    } catch (const store::WriteError& e) {
        // The same box as any uncaught error, but the player still gets home.
        ui::showUncaughtError(QString::fromLocal8Bit(e.what()));
    }
}

bool retryOrLeave(store::Session& session, QWidget& window, const ui::Label& lblEver,
                  std::int32_t storedBest, const char* key, std::int32_t mask) {
    // Nothing is stored on Retry: the best stays in lblEver's caption until a later Abort saves
    // it.
    if (askRetry(&window))
        return true;
    // A failed write has been reported by now; the player goes home anyway.
    saveBest(session, &window, lblEver, storedBest, key, mask);
    window.hide();
    session.showReadyRoom();
    return false;
}

} // namespace game
