// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of both game windows in fixed states, grabbed on the offscreen
// platform, checked pixel for pixel against the reference pictures that the
// windows painted before their rules moved into the core.
//
// Usage: reference_images OUTPUT_DIR [REFERENCE_DIR]
//
// With REFERENCE_DIR, every picture and states.md written must equal the one
// there byte for byte (pixel for pixel for the pictures); the differences are
// listed and the status is 1.
//
// Writes game1-*.png and game2-*.png and states.md into OUTPUT_DIR. states.md
// tells, for every picture, each clock period that led to it (button, ticks
// served, draws, set-ups) and every shown control of the window at the grab:
// place, size, caption, brush and which frame a picture control shows.
//
// Everything is fixed: a clock that moves only when this program advances it
// by 100 ms, scripted draws, scripted answers to the boxes, the craft steered
// by a rule of its own position, a fresh scores.ini. The states run in the
// order below in one process; each run starts by showing its window.
#include "app/StartUp.h"
#include "core/Draw.h"
#include "game1/uSkar.h"
#include "game2/uSkar2.h"
#include "support/GameAccess.h"
#include "support/ScriptedDraws.h"
#include "support/WindowAccess.h"
#include "ui/Clock.h"
#include "ui/Dialogs.h"
#include "ui/Paths.h"
#include "ui/TimeOfDay.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace {

using testing_support::CaveAccess;
using testing_support::Game2Access;

[[noreturn]] void fail(const QString& why);

// What led to each picture, line by line, for states.md.
class Journal {
public:
    void line(const QString& text) { lines_ << text; }
    // Pieces of the current period's line (ticks and draws as they happen).
    void piece(const QString& text) {
        if (open_)
            current_ += QLatin1Char(' ') + text;
        else
            line(text);
    }
    void beginPeriod(const QString& head) {
        current_ = head;
        open_ = true;
    }
    void endPeriod() {
        open_ = false;
        line(current_);
    }
    QStringList take() { return std::exchange(lines_, {}); }

private:
    QStringList lines_;
    QString current_;
    bool open_ = false;
};

Journal journal;

// The steps of the run so far go with the reason, to see where it went astray.
void fail(const QString& why) {
    std::fprintf(stderr, "%s\nreference_images: %s\n",
                 qPrintable(journal.take().join(QLatin1Char('\n'))), qPrintable(why));
    std::exit(1);
}

// Moves only when advanced; serves the timers due on the way in their order,
// as the application's clock does.
class StepClock final : public ui::Clock {
public:
    std::int64_t now() const override { return now_; }
    void advance(std::int64_t ms) {
        const std::int64_t until = now_ + ms;
        serveUntil(until);
        now_ = until;
    }

private:
    void enterTick(std::int64_t due) override { now_ = due; }
    std::int64_t now_ = 0;
};

// The scripted values in order, then the fallback for every further draw, as
// times of day whose draws give them. A run's first draw is its direction,
// below 9; every later one a scroll's, below 999,999,999.
class JournalledDraws final : public ui::TimeOfDay {
public:
    std::int32_t msOfDay() override {
        int value = fallback_;
        if (!script_.empty()) {
            value = script_.front();
            script_.pop_front();
        }
        const int bound = firstOfRun_ ? 9 : 999'999'999;
        firstOfRun_ = false;
        if (value < 0 || value >= bound)
            fail(QStringLiteral("draw %1 outside below(%2)").arg(value).arg(bound));
        const std::int32_t t = testing_support::ScriptedDraws::timeOfDayFor(value);
        const int drawn = core::draw(t, bound);
        if ((bound == 9 && drawn != value) || drawn % 100 != value % 100)
            fail(QStringLiteral("no time of day draws %1").arg(value));
        journal.piece(QStringLiteral("[draw below(%1) = %2]").arg(bound).arg(value));
        return t;
    }
    void script(std::initializer_list<int> values, int fallback) {
        script_.assign(values);
        fallback_ = fallback;
        firstOfRun_ = true;
    }

private:
    std::deque<int> script_;
    int fallback_ = 0;
    bool firstOfRun_ = true;
};

// Answers the cutter offer as the state wants; the "You Died" box runs
// `atDeath` (the wreck is grabbed there) and is answered Retry. No other box
// may open.
class ScriptedAnswers final : public ui::Dialogs {
public:
    bool acceptCutters = false;
    std::function<void()> atDeath;

    ui::MsgButton message(QWidget*, const ui::Message& box) override {
        if (box.kind == ui::MsgKind::Confirm) {
            journal.piece(QStringLiteral("[cutter offer answered %1]")
                              .arg(acceptCutters ? QStringLiteral("Yes") : QStringLiteral("No")));
            return acceptCutters ? ui::MsgButton::Yes : ui::MsgButton::No;
        }
        if (box.text.startsWith(QStringLiteral("You Died"))) {
            journal.piece(QStringLiteral("[\"You Died\" box opens]"));
            if (atDeath)
                atDeath();
            journal.piece(QStringLiteral("[answered Retry]"));
            return ui::MsgButton::Retry;
        }
        fail(QStringLiteral("unexpected box: ") + box.text);
    }
    QString inputBox(QWidget*, const QString&, const QString&, const QString&, bool) override {
        fail(QStringLiteral("unexpected input box"));
    }
};

QString escaped(QString text) {
    return text.replace(QStringLiteral("\r"), QStringLiteral("\\r"))
        .replace(QStringLiteral("\n"), QStringLiteral("\\n"));
}

const char* brushName(core::BrushStyle style) {
    switch (style) {
    case core::BrushStyle::Solid:
        return "solid";
    case core::BrushStyle::Cross:
        return "cross";
    case core::BrushStyle::Clear:
        return "clear";
    }
    return "?";
}

// The frame holders every game window has; the craft shows one of their pictures.
const QStringList FrameHolders = {
    QStringLiteral("img0"),  QStringLiteral("img1"),  QStringLiteral("img2"),
    QStringLiteral("img3"),  QStringLiteral("imgB0"), QStringLiteral("imgB1"),
    QStringLiteral("imgB2"), QStringLiteral("imgB3"), QStringLiteral("imgD"),
    QStringLiteral("imgD0"), QStringLiteral("imgD1"), QStringLiteral("imgD2"),
    QStringLiteral("imgD3"),
};

// Every shown control of `form`, in creation (painting) order.
QStringList controlTable(const game::CaveView& form) {
    QStringList rows{QStringLiteral("| control | left | top | width | height | shows |"),
                     QStringLiteral("|---|---|---|---|---|---|")};
    QStringList hidden;
    for (const core::Control* control : form.core().controls().inOrder()) {
        const QString name = QString::fromStdString(control->name());
        if (!control->isVisible()) {
            hidden << name;
            continue;
        }
        QString shows;
        QRect place;
        if (control->kind() == core::Kind::Label) {
            const auto& label = static_cast<const core::Label&>(*control);
            shows = QStringLiteral("caption \"%1\"")
                        .arg(escaped(QString::fromLatin1(label.caption().c_str())));
            place = form.labelRect(label);
        } else if (control->kind() == core::Kind::Shape) {
            const auto& shape = static_cast<const core::Shape&>(*control);
            shows = QStringLiteral("%1 brush %2")
                        .arg(QLatin1String(brushName(shape.brushStyle())),
                             QColor::fromRgb(shape.brushColor().rgb).name());
            place = QRect(shape.x(), shape.y(), shape.width(), shape.height());
        } else {
            const auto& picture = static_cast<const core::Picture&>(*control);
            place = QRect(picture.x(), picture.y(), picture.width(), picture.height());
            QStringList same;
            for (const QString& holderName : FrameHolders) {
                const core::Picture* holder = form.core().picture(holderName.toStdString());
                if (holder && holder != &picture && picture.samePicture(*holder))
                    same << holderName;
            }
            shows = same.isEmpty()
                        ? QStringLiteral("its own picture")
                        : QStringLiteral("the picture of ") + same.join(QStringLiteral(" (= ")) +
                              QString(QStringLiteral(")")).repeated(same.size() - 1);
        }
        rows << QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 |")
                    .arg(name)
                    .arg(place.x())
                    .arg(place.y())
                    .arg(place.width())
                    .arg(place.height())
                    .arg(shows);
    }
    rows << QString()
         << QStringLiteral("Hidden: ") + hidden.join(QStringLiteral(", ")) + QLatin1Char('.');
    return rows;
}

QString runState(const CaveAccess& g) {
    return QStringLiteral("alive %1, buttonUp %2, vSpeed %3, score %4, frame %5, caveRising %6, "
                          "tmrH %7 (%8 ms), tmrV %9")
        .arg(g.alive())
        .arg(g.buttonUp())
        .arg(g.vSpeed())
        .arg(g.score())
        .arg(g.frame())
        .arg(g.caveRising())
        .arg(g.tmrH().enabled() ? QStringLiteral("on") : QStringLiteral("off"))
        .arg(g.tmrH().interval())
        .arg(g.tmrV().enabled() ? QStringLiteral("on") : QStringLiteral("off"));
}

QString game2State(const Game2Access& g) {
    return QStringLiteral(
               "ladder height %1 (extending %2, retracting %3), soldiers carried %4, "
               "climbing %5, base moving %6, cave held %7, landed %8, unloading %9 "
               "(tick %10), cutters fitted %11, active %12, resetting %13 (countdown %14)")
        .arg(g.ladderHeight())
        .arg(g.ladderExtending())
        .arg(g.ladderRetracting())
        .arg(g.soldiersCarried())
        .arg(g.soldierClimbing())
        .arg(g.baseMoving())
        .arg(g.caveHeld())
        .arg(g.landed())
        .arg(g.unloading())
        .arg(g.unloadTicks())
        .arg(g.cuttersFitted())
        .arg(g.cuttersActive())
        .arg(g.cuttersResetting())
        .arg(g.cutterCountdown());
}

class Reference {
public:
    explicit Reference(const QString& out) : out_(out) {
        if (!dir_.isValid())
            fail(QStringLiteral("no scratch directory"));
        ui::setDataDir(std::filesystem::path(dir_.path().toStdString()));
        ui::Clock::setCurrent(&clock_);
        ui::TimeOfDay::setCurrent(&draws_);
        ui::Dialogs::setCurrent(&answers_);
        windows_ = std::make_unique<StartUp>();
        windows_->game2(); // builds Game 1 first: its pictures are Game 2's
        testing_support::readyRoom().edtUser()->setBytes("Bench");
        // Each tick served is written down with the period that serves it.
        for (game::CaveView* form :
             {static_cast<game::CaveView*>(fmSkar), static_cast<game::CaveView*>(fmSkar2)}) {
            const CaveAccess g(*form);
            for (auto [timer, name] :
                 {std::pair{&g.tmrH(), "tmrH"}, std::pair{&g.tmrV(), "tmrV"}}) {
                timer->onTimer = [handler = timer->onTimer, name] {
                    journal.piece(QString::fromLatin1(name));
                    handler();
                };
            }
        }
    }
    ~Reference() { windows_.reset(); }
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    void game1Flight();
    void game2Flight();
    void game2LadderAndSoldier();
    void game2Base();
    void game2Cutters();

    void writeStates() const;
    // The pictures and states.md written, against those in `reference`.
    bool matches(const QString& reference) const;

private:
    // A fresh run: the window shown, which runs its FormShow.
    void startRun(game::CaveView& form, bool cutters);
    // Both timers stopped and the window hidden, ready for the next run.
    void endRun(game::CaveView& form);
    // One period of 100 ms: the left button held (buttonUp false) when the
    // craft's top is at or below `level`, released above it; no steering
    // without a level.
    void period(game::CaveView& form, std::optional<int> level);
    void setUp(const QString& what) { journal.line(QStringLiteral("- set-up: ") + what); }

    // Writes the picture `name`.png of `form` and what it shows.
    void grab(game::CaveView& form, const QString& name, const QString& summary);
    // The crash from the current period on: a falling frame, the four
    // fireball frames and the wreck, grabbed as `prefix`-crash-N and -wreck.
    void crashToWreck(game::CaveView& form, const QString& prefix, int level);

    struct State {
        QString name;
        QString summary;
        QStringList how;
        QStringList controls;
        QString run;
        QString game2;
    };

    QString out_;
    QTemporaryDir dir_; // scores.ini
    StepClock clock_;
    JournalledDraws draws_;
    ScriptedAnswers answers_;
    std::unique_ptr<StartUp> windows_;
    std::vector<State> states_;
    QStringList history_; // the steps of the current run so far
    QStringList written_; // the files written, by name
};

void Reference::startRun(game::CaveView& form, bool cutters) {
    answers_.acceptCutters = cutters;
    answers_.atDeath = nullptr;
    journal.line(
        QStringLiteral("- t=%1 ms: %2 shown (FormShow)").arg(clock_.now()).arg(form.objectName()));
    journal.beginPeriod(QStringLiteral("  "));
    form.show();
    journal.endPeriod();
    QCoreApplication::processEvents();
}

void Reference::endRun(game::CaveView& form) {
    const CaveAccess g(form);
    g.tmrV().setEnabled(false);
    g.tmrH().setEnabled(false);
    g.tmrH().setInterval(100);
    form.hide();
    QCoreApplication::processEvents();
    journal.take();
}

void Reference::period(game::CaveView& form, std::optional<int> level) {
    const CaveAccess g(form);
    QString head = QStringLiteral("- t=%1..%2 ms:").arg(clock_.now()).arg(clock_.now() + 100);
    if (level) {
        g.buttonUp() = g.imgSkar()->y() < *level;
        head += QStringLiteral(" button %1 (craft top %2, level %3);")
                    .arg(g.buttonUp() ? QStringLiteral("up") : QStringLiteral("down"))
                    .arg(g.imgSkar()->y())
                    .arg(*level);
    }
    journal.beginPeriod(head);
    clock_.advance(100);
    journal.endPeriod();
    QCoreApplication::processEvents();
}

void Reference::grab(game::CaveView& form, const QString& name, const QString& summary) {
    QCoreApplication::processEvents();
    const QImage image = form.grab().toImage();
    const QString file = out_ + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!image.save(file, "PNG"))
        fail(QStringLiteral("cannot write ") + file);
    written_ << name + QStringLiteral(".png");
    State state;
    state.name = name;
    state.summary = summary;
    journal.line(QStringLiteral("- **grabbed %1.png here**").arg(name));
    // The steps since the run began, the earlier grabs of the run included.
    state.how = journal.take();
    history_ << state.how;
    state.how = history_;
    state.controls = controlTable(form);
    state.run = runState(CaveAccess(form));
    if (&form == fmSkar2)
        state.game2 = game2State(Game2Access(*fmSkar2));
    states_.push_back(std::move(state));
}

void Reference::crashToWreck(game::CaveView& form, const QString& prefix, int level) {
    const CaveAccess g(form);
    answers_.atDeath = [this, &form, prefix] {
        grab(form, prefix + QStringLiteral("-wreck"),
             QStringLiteral("The wreck shown: the moment the \"You Died\" box opens, inside the "
                            "scroll tick after the last fireball frame."));
    };
    // Up into the roof.
    for (int n = 0; g.alive(); ++n) {
        if (n == 60)
            fail(prefix + QStringLiteral(": the craft never hit the roof"));
        period(form, level);
    }
    // Falling: the second falling frame, mid-air.
    for (int n = 0; !(g.tmrV().enabled() && g.frame() == 2); ++n) {
        if (n == 60 || !g.tmrV().enabled())
            fail(prefix + QStringLiteral(": no second falling frame in the air"));
        period(form, std::nullopt);
    }
    grab(form, prefix + QStringLiteral("-crash-0"),
         QStringLiteral("Falling after the crash: the craft shows the second falling frame "
                        "(imgD2), mid-air."));
    int grabbed = -1;
    for (int n = 0; grabbed < 3; ++n) {
        if (n == 80)
            fail(prefix + QStringLiteral(": the crash end never showed all four fireballs"));
        period(form, std::nullopt);
        if (!g.tmrV().enabled() && g.frame() >= 0 && g.frame() <= 3 && g.frame() != grabbed) {
            grabbed = g.frame();
            grab(form, prefix + QStringLiteral("-crash-%1").arg(grabbed + 1),
                 QStringLiteral("The crash end: fireball frame imgB%1 on the craft.").arg(grabbed));
        }
    }
    // The next scroll tick, 200 ms on, shows the wreck and opens the box.
    for (int n = 0; states_.back().name != prefix + QStringLiteral("-wreck"); ++n) {
        if (n == 3)
            fail(prefix + QStringLiteral(": no \"You Died\" box after the fireballs"));
        period(form, std::nullopt);
    }
}

void Reference::game1Flight() {
    history_.clear();
    constexpr int Level = 100;
    // Cave falling at first (2 < 5); steps 12, 10, 13, 11, 8 (turns), ...
    draws_.script({2, 84, 70, 91, 77, 56, 84, 98, 70, 63, 77, 91, 84, 49, 70, 84}, 0);
    startRun(*fmSkar, false);
    for (int n = 0; n < 15; ++n)
        period(*fmSkar, Level);
    const CaveAccess g(*fmSkar);
    if (!g.alive() || !g.shpBlock1()->isVisible() || g.shpBlock1()->x() > 690 ||
        g.shpBlock2()->x() > 690)
        fail(QStringLiteral("game 1 flight: not in flight with both blocks on screen"));
    grab(*fmSkar, QStringLiteral("game1-flight"),
         QStringLiteral("Game 1, 15 periods into a run: the cave bent by the scripted draws, "
                        "both blocks on screen, the craft mid-air, non-zero scores."));
    crashToWreck(*fmSkar, QStringLiteral("game1"), 0);
    endRun(*fmSkar);
}

void Reference::game2Flight() {
    history_.clear();
    constexpr int Level = 100;
    // Steps 10, 12, 9, 11, 8, 12, 10, 7, 11, 9, 12, 10, 8, 11, 12, 10 (divided by 8).
    draws_.script({2, 80, 96, 72, 88, 64, 96, 80, 56, 88, 72, 96, 80, 64, 88, 96, 80}, 0);
    startRun(*fmSkar2, false);
    for (int n = 0; n < 16; ++n)
        period(*fmSkar2, Level);
    const Game2Access g(*fmSkar2);
    if (!g.alive() || g.shpBlock1()->x() > 690 || g.shpBlock2()->x() > 690)
        fail(QStringLiteral("game 2 flight: not in flight with both blocks on screen"));
    grab(*fmSkar2, QStringLiteral("game2-flight"),
         QStringLiteral("Game 2, 16 periods into a run without cutters: the cave bent by the "
                        "scripted draws, both blocks on screen, the craft mid-air with the ladder "
                        "growing, the standing soldier on the floor, non-zero score."));
    crashToWreck(*fmSkar2, QStringLiteral("game2"), 0);
    endRun(*fmSkar2);
}

void Reference::game2LadderAndSoldier() {
    history_.clear();
    constexpr int Level = 110;
    // Cave rising at first (6 >= 5); steps 5, 9, 6, 4, 10, 8, 3, 6, 11, 5, 7, 4.
    draws_.script({6, 40, 72, 48, 32, 80, 64, 24, 48, 88, 40, 56, 32}, 0);
    startRun(*fmSkar2, false);
    const Game2Access g(*fmSkar2);
    g.setLadder(51);
    setUp(QStringLiteral("ladder out: setLadder(51) (height 51, not extending)"));
    for (int n = 0; n < 12; ++n)
        period(*fmSkar2, Level);
    const QPoint at(43, g.imgLad()->y() + 20);
    g.soldierOnLadder(at.x(), at.y());
    setUp(QStringLiteral("a soldier on the ladder: soldierOnLadder(%1, %2) (imgSC moved there "
                         "and shown, climbing), 20 below the ladder's top, clear of the craft")
              .arg(at.x())
              .arg(at.y()));
    if (!g.alive() || !g.imgS()->isVisible() || g.imgS()->x() > 660 || g.soldierClimbing() == false)
        fail(QStringLiteral("game 2 ladder: no standing soldier on screen"));
    grab(*fmSkar2, QStringLiteral("game2-ladder-soldier"),
         QStringLiteral("Game 2 in flight with the ladder out (51), the standing soldier on "
                        "the floor and a soldier on the ladder (imgSC)."));
    endRun(*fmSkar2);
}

void Reference::game2Base() {
    history_.clear();
    // Cave falling at first; every scroll a step of 3 (draw 24).
    draws_.script({2}, 24);
    startRun(*fmSkar2, false);
    const Game2Access g(*fmSkar2);
    const auto aboveFloor = [] { return fmSkar2->core().shape("shp1")->y() + 120; };
    for (int n = 0; n < 23; ++n)
        period(*fmSkar2, aboveFloor());
    g.carry(14.5);
    const QPoint at(43, g.imgSkar()->y() + 20);
    g.soldierOnLadder(at.x(), at.y());
    setUp(QStringLiteral("the 15th soldier about to arrive: carry(14.5), then "
                         "soldierOnLadder(%1, %2) (imgSC over the craft)")
              .arg(at.x())
              .arg(at.y()));
    for (int n = 0; g.tmrH().enabled(); ++n) {
        if (n == 40 || !g.alive())
            fail(QStringLiteral("game 2 base: the scroll never stopped at the base"));
        period(*fmSkar2, aboveFloor());
    }
    // Stopped: the game steers the craft down to the base.
    for (int n = 0; !(g.unloading() && g.unloadTicks() == 5); ++n) {
        if (n == 60)
            fail(QStringLiteral("game 2 base: no unloading"));
        period(*fmSkar2, std::nullopt);
    }
    grab(*fmSkar2, QStringLiteral("game2-base"),
         QStringLiteral("Game 2 stopped at the base: the craft landed on the base under it, the "
                        "ladder out and a soldier climbing down it (fifth unloading tick)."));
    for (int n = 0; !g.lblGR()->isVisible(); ++n) {
        if (n == 20)
            fail(QStringLiteral("game 2 base: no Get Ready prompt"));
        period(*fmSkar2, std::nullopt);
    }
    grab(*fmSkar2, QStringLiteral("game2-get-ready"),
         QStringLiteral("Game 2 unloading at the base: the soldiers are down and the \"Get "
                        "Ready\" prompt (lblGR) shows."));
    // Out of the unloading before the run ends: a run's start leaves the
    // landing as it finds it.
    for (int n = 0; g.unloading(); ++n) {
        if (n == 20)
            fail(QStringLiteral("game 2 base: the unloading never ended"));
        period(*fmSkar2, std::nullopt);
    }
    endRun(*fmSkar2);
}

void Reference::game2Cutters() {
    history_.clear();
    constexpr int Level = 100;
    // A level cave; the fourth scroll, where block 1 takes its top, a step of 5.
    draws_.script({2, 0, 0, 0, 40}, 0);
    startRun(*fmSkar2, true);
    const Game2Access g(*fmSkar2);
    QKeyEvent space(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    QCoreApplication::sendEvent(fmSkar2, &space);
    setUp(QStringLiteral("Space released over the window: the cutters engage"));
    for (int n = 0; !g.cuttersResetting(); ++n) {
        if (n == 60 || !g.alive())
            fail(QStringLiteral("game 2 cutters: nothing was cut: ") + runState(g) + game2State(g) +
                 QStringLiteral(" block1 %1,%2").arg(g.shpBlock1()->x()).arg(g.shpBlock1()->y()));
        period(*fmSkar2, Level);
    }
    grab(*fmSkar2, QStringLiteral("game2-cutters"),
         QStringLiteral("Game 2 with the cutters fitted and engaged: the craft has just cut "
                        "through block 1 (clear brush) and lblWC reads \"Resetting\"."));
    endRun(*fmSkar2);
}

void Reference::writeStates() const {
    QFile file(out_ + QStringLiteral("/states.md"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("cannot write states.md"));
    QTextStream s(&file);
    s << "# Reference pictures of the game windows\n\n"
         "Written by `reference_images` (tests/game/ReferenceImages.cpp) with each picture: "
         "`QWidget::grab()` of the game window (691 x 349 client area) on the offscreen "
         "platform.\n\n"
         "How the states are reached:\n\n"
         "- One process, the states in the order of this file. Every window is built as at "
         "start-up (Game 1, then Game 2), \"Bench\" typed as the user name, scores.ini new in "
         "a scratch directory.\n"
         "- Time moves only in periods of 100 ms; a period serves the timers due in it in the "
         "order the game's clock serves them, as listed (`tmrH` is the scroll tick, `tmrV` "
         "the vertical tick). Ticks are listed in the order served.\n"
         "- `[draw below(B) = V]`: the draw of that tick and its value. A scroll draw's step "
         "is (V mod 100) / 7 in Game 1, / 8 in Game 2; `below(9)` at a run's start gives the "
         "cave's first direction (rising when V >= 5).\n"
         "- The button is set before each period where one is given: down (buttonUp false, "
         "climb) when the craft's top >= the level, up (buttonUp true, sink) when it is less. "
         "Where no "
         "button is given it is left as it was.\n"
         "- A run starts when its window is shown (FormShow). Game 2 asks the cutter offer "
         "there, answered as noted. The \"You Died\" box is answered Retry; the window is then "
         "hidden with both timers stopped before the next run. Labels keep what earlier runs "
         "left (lblBest) and so do the blocks' tops until a block takes a new one.\n"
         "- `set-up`: a change made directly through the test-only access, not by play.\n"
         "- Control tables list every control shown, in creation order (= painting order, "
         "later ones over earlier ones), with its place and size in the client area. A "
         "picture control showing a frame names the hidden frame holder whose picture it "
         "shows; holders that share one picture are given as `a (= b)`. The controls not "
         "shown follow each table.\n"
         "- Pictures: the falling frame is crash-0, the four fireball frames imgB0 ... imgB3 "
         "are crash-1 ... crash-4.\n\n";
    for (const State& state : states_) {
        s << "## " << state.name << ".png\n\n" << state.summary << "\n\n";
        s << "Steps of the run:\n\n" << state.how.join(QLatin1Char('\n')) << "\n\n";
        s << "Run state: " << state.run << ".\n\n";
        if (!state.game2.isEmpty())
            s << "Game 2: " << state.game2 << ".\n\n";
        s << state.controls.join(QLatin1Char('\n')) << "\n\n";
    }
}

bool Reference::matches(const QString& reference) const {
    bool same = true;
    for (const QString& name : written_) {
        const QImage made(out_ + QLatin1Char('/') + name);
        const QImage expected(reference + QLatin1Char('/') + name);
        if (expected.isNull()) {
            std::fprintf(stderr, "%s: no reference picture\n", qPrintable(name));
            same = false;
            continue;
        }
        const QImage a = made.convertToFormat(QImage::Format_ARGB32);
        const QImage b = expected.convertToFormat(QImage::Format_ARGB32);
        if (a.size() != b.size()) {
            std::fprintf(stderr, "%s: %dx%d, the reference is %dx%d\n", qPrintable(name), a.width(),
                         a.height(), b.width(), b.height());
            same = false;
            continue;
        }
        int differ = 0;
        QRect where;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                if (a.pixel(x, y) != b.pixel(x, y)) {
                    ++differ;
                    where |= QRect(x, y, 1, 1);
                }
            }
        }
        if (differ) {
            std::fprintf(stderr, "%s: %d pixels differ, within %d,%d %dx%d\n", qPrintable(name),
                         differ, where.x(), where.y(), where.width(), where.height());
            same = false;
        }
    }
    QFile made(out_ + QStringLiteral("/states.md"));
    QFile expected(reference + QStringLiteral("/states.md"));
    if (!made.open(QIODevice::ReadOnly) || !expected.open(QIODevice::ReadOnly) ||
        made.readAll() != expected.readAll()) {
        std::fprintf(stderr, "states.md differs from the reference\n");
        same = false;
    }
    return same;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: reference_images OUTPUT_DIR [REFERENCE_DIR]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Skarrow"));
    const QString out = QString::fromLocal8Bit(argv[1]);
    std::filesystem::create_directories(argv[1]);
    Reference reference(out);
    reference.game1Flight();
    reference.game2Flight();
    reference.game2LadderAndSoldier();
    reference.game2Base();
    reference.game2Cutters();
    reference.writeStates();
    if (argc == 3 && !reference.matches(QString::fromLocal8Bit(argv[2])))
        return 1;
    return 0;
}
