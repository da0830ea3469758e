// SPDX-License-Identifier: GPL-3.0-or-later
// What both game benchmarks stand on: time standing still, a seeded cave, no
// box but the wire-cutter offer, every window created as at start-up with a
// signed-in name, and a main that runs the benchmarks on the offscreen platform.
#pragma once

#include "app/StartUp.h"
#include "app/uWelcome.h"
#include "game/CaveView.h"
#include "support/GameAccess.h"
#include "support/WindowAccess.h"
#include "ui/Clock.h"
#include "ui/Dialogs.h"
#include "ui/Fonts.h"
#include "ui/Paths.h"
#include "ui/TimeOfDay.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStaticText>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace bench {

// Time stands still: the benchmark calls the handlers itself.
class StillClock final : public ui::Clock {
public:
    std::int64_t now() const override { return 0; }
};

// Times of day from a seeded generator, so every run scrolls the same cave.
class SeededTimeOfDay final : public ui::TimeOfDay {
public:
    std::int32_t msOfDay() override {
        return std::uniform_int_distribution<std::int32_t>(0, 86'399'999)(gen_);
    }

private:
    std::mt19937 gen_{12345};
};

// Answers Yes to a confirmation (Game 2's cutter offer); no other box may open
// while measuring.
class NoDialogs final : public ui::Dialogs {
public:
    ui::MsgButton message(QWidget*, const ui::Message& box) override {
        if (box.kind == ui::MsgKind::Confirm)
            return ui::MsgButton::Yes;
        std::fprintf(stderr, "unexpected box: %s\n", qPrintable(box.text));
        std::abort();
    }
    QString inputBox(QWidget*, const QString&, const QString&, const QString&, bool) override {
        std::abort();
    }
};

// Every window created, scores.ini in a scratch directory, the seams above in
// place and "Bench" typed as the user name. Start-up builds the game windows
// on first use; a benchmark asks for both at once.
class Windows {
public:
    explicit Windows(const std::string& name)
        : dir_(std::filesystem::temp_directory_path() / name) {
        std::filesystem::create_directories(dir_);
        ui::setDataDir(dir_);
        ui::Clock::setCurrent(&clock_);
        ui::TimeOfDay::setCurrent(&random_);
        ui::Dialogs::setCurrent(&dialogs_);
        windows_ = std::make_unique<StartUp>();
        windows_->game2(); // Game 1 first, as its pictures are Game 2's
        testing_support::readyRoom().edtUser()->setBytes("Bench");
    }
    ~Windows() {
        windows_.reset();
        std::filesystem::remove_all(dir_);
    }
    Windows(const Windows&) = delete;
    Windows& operator=(const Windows&) = delete;

    // Serves whatever paint the handlers left pending.
    static void settle() { QCoreApplication::processEvents(); }

private:
    StillClock clock_;
    SeededTimeOfDay random_;
    NoDialogs dialogs_;
    std::filesystem::path dir_;
    std::unique_ptr<StartUp> windows_;
};

// The floor of a flight period's paint: a plain window of the game's size
// and background that paints, in one QPainter pass, the rectangles, pictures
// and texts the game window shows, with its pixmaps and fonts, taken once from
// its form. Nothing is looked up or measured while painting. A text is laid
// out at each paint (drawText) as `text` says: none, only the captions that
// change from period to period (`changing`, as they must be), or all of them
// as a plain widget would; the others are prepared once (QStaticText).
enum class FloorText { Prepared, LayOutChanging, LayOutAll };

class PaintFloor final : public QWidget {
public:
    PaintFloor(const game::CaveView& view, FloorText text, const std::set<std::string>& changing)
        : text_(text), changing_(changing) {
        setFixedSize(view.size());
        setPalette(view.palette());
        setAutoFillBackground(true);
        for (const core::Control* control : view.core().controls().inOrder()) {
            if (control->isVisible())
                take(view, *control);
        }
    }

    int primitives() const { return static_cast<int>(items_.size()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        for (const Item& item : items_) {
            switch (item.kind) {
            case core::Kind::Shape:
                painter.setBrushOrigin(item.rect.topLeft());
                painter.fillRect(item.rect, item.brush);
                if (item.pen.isValid()) {
                    painter.setPen(item.pen);
                    painter.setBrush(Qt::NoBrush);
                    painter.drawRect(item.rect.adjusted(0, 0, -1, -1));
                }
                break;
            case core::Kind::Picture:
                painter.drawPixmap(item.rect.topLeft(), item.pixmap);
                break;
            case core::Kind::Label:
                painter.setFont(item.font);
                painter.setPen(item.pen);
                if (item.layOut)
                    painter.drawText(item.rect, Qt::AlignLeft | Qt::AlignTop, item.text.text());
                else
                    painter.drawStaticText(item.rect.topLeft(), item.text);
                break;
            }
        }
    }

private:
    struct Item {
        core::Kind kind;
        QRect rect;
        QBrush brush;
        QColor pen;
        QPixmap pixmap;
        QFont font;
        QStaticText text;
        bool layOut = false;
    };

    static QColor colorOf(core::Color color) {
        return color.set ? QColor::fromRgb(color.rgb) : QColor();
    }

    // The font the view draws a caption in.
    static QFont fontOf(const game::CaveView& view, const core::Font& font) {
        if (font.face == core::Font::Face::Form)
            return font.bold ? ui::defaultFont(true) : view.font();
        QFont named(QStringLiteral("Courier New"));
        named.setPixelSize(font.pixelSize);
        named.setBold(font.bold);
        return named.resolve(view.font());
    }

    void take(const game::CaveView& view, const core::Control& control) {
        Item item{control.kind(), {}, {}, {}, {}, {}, {}, false};
        if (control.kind() == core::Kind::Label) {
            const auto& label = static_cast<const core::Label&>(control);
            QString shown = QString::fromLatin1(label.caption().data(),
                                                static_cast<qsizetype>(label.caption().size()));
            shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            if (shown.isEmpty())
                return;
            item.rect = view.labelRect(label);
            item.font = fontOf(view, label.font());
            item.pen = colorOf(label.color());
            item.text = QStaticText(shown);
            item.text.setTextFormat(Qt::PlainText);
            item.text.prepare(QTransform(), item.font);
            item.layOut = text_ == FloorText::LayOutAll ||
                          (text_ == FloorText::LayOutChanging && changing_.count(label.name()) > 0);
        } else {
            const auto& sized = static_cast<const core::Sized&>(control);
            if (sized.width() <= 0 || sized.height() <= 0)
                return;
            item.rect = QRect(sized.x(), sized.y(), sized.width(), sized.height());
            if (control.kind() == core::Kind::Shape) {
                const auto& shape = static_cast<const core::Shape&>(control);
                if (shape.brushStyle() == core::BrushStyle::Clear)
                    return;
                item.brush =
                    QBrush(colorOf(shape.brushColor()),
                           shape.brushStyle() == core::BrushStyle::Cross ? Qt::CrossPattern
                                                                         : Qt::SolidPattern);
                item.pen = colorOf(shape.penColor());
            } else {
                const auto& picture = static_cast<const core::Picture&>(control);
                const ui::Bitmap& bitmap = view.art()[static_cast<int>(picture.art())];
                if (bitmap.isNull())
                    return;
                // Unstretched, the picture's top left as far as the control reaches.
                item.pixmap = picture.stretch()
                                  ? bitmap.pixmap(item.rect.size(), picture.transparent())
                                  : bitmap.pixmap(bitmap.size(), picture.transparent())
                                        .copy(QRect(QPoint(0, 0), item.rect.size()));
            }
        }
        items_.push_back(std::move(item));
    }

    FloorText text_;
    const std::set<std::string>& changing_;
    std::vector<Item> items_;
};

// Times `step(game)` from steady flight, over and over: before each step,
// off the clock, the run is put back into steady flight and, with
// `flipButton`, the mouse button turned over.
template <class Flight, class Step>
void timeFromSteadyFlight(benchmark::State& state, Flight& flight, bool flipButton, Step step) {
    const auto game = Flight::window();
    flight.settle();
    for (auto _ : state) {
        state.PauseTiming();
        flight.steady();
        if (flipButton)
            game.buttonUp() = !game.buttonUp();
        state.ResumeTiming();
        step(game);
    }
    if (!game.alive())
        state.SkipWithError("the craft crashed");
    flight.settle();
}

// A tick as its timer serves it: the form's handler, then the view told of
// the change, which marks the window for repaint. The handler alone would
// leave nothing to paint.
inline void serveV(const testing_support::CaveAccess& game) {
    game.tmrV().onTimer();
}
inline void serveH(const testing_support::CaveAccess& game) {
    game.tmrH().onTimer();
}

// The labels whose caption a flight period from steady flight changes; the
// run is left in steady flight.
template <class Flight> std::set<std::string> changingCaptions(Flight& flight) {
    const auto game = Flight::window();
    const core::Controls& controls = Flight::form().core().controls();
    const auto captions = [&controls] {
        std::map<std::string, std::string> all;
        for (const core::Control* control : controls.inOrder()) {
            if (control->kind() == core::Kind::Label)
                all[control->name()] = static_cast<const core::Label*>(control)->caption();
        }
        return all;
    };
    flight.steady();
    const auto before = captions();
    serveH(game);
    serveV(game);
    flight.steady();
    std::set<std::string> changing;
    for (const auto& [name, caption] : captions()) {
        if (before.at(name) != caption)
            changing.insert(name);
    }
    flight.settle();
    return changing;
}

// The benchmarks both games share, on the window `Flight::form()` (its
// controls and ticks through `Flight::window()`): the
// vertical tick, the scroll tick (named `Flight::ScrollTickName`, followed by
// `Flight::checkScroll`), the repaint of the whole window, its render into an
// image, the floor of its paint, and one 100 ms period of flight as the event
// loop serves it: the scroll tick, the vertical tick, then the paint of
// whatever they left pending.
template <class Flight> void registerFlightBenchmarks(Flight*& flight) {
    benchmark::RegisterBenchmark("BM_VerticalTick", [&flight](benchmark::State& state) {
        timeFromSteadyFlight(state, *flight, true, [](const auto& game) { serveV(game); });
    });
    benchmark::RegisterBenchmark(Flight::ScrollTickName, [&flight](benchmark::State& state) {
        timeFromSteadyFlight(state, *flight, false, [](const auto& game) { serveH(game); });
        Flight::checkScroll(state);
    });
    benchmark::RegisterBenchmark("BM_RepaintWindow", [&flight](benchmark::State& state) {
        QWidget& form = Flight::form();
        flight->settle();
        for (auto _ : state)
            form.repaint();
    });
    benchmark::RegisterBenchmark("BM_RenderWindowIntoImage", [](benchmark::State& state) {
        QWidget& form = Flight::form();
        QImage image(form.size(), QImage::Format_ARGB32_Premultiplied);
        for (auto _ : state) {
            form.render(&image);
            benchmark::DoNotOptimize(image.constBits());
        }
    });
    // The same-run floor of BM_FlightPeriod's paint, served the same way: the
    // window marked for repaint, then the event loop. BM_PaintFloor lays out
    // the captions that a flight period changes, as any window must.
    const std::pair<const char*, FloorText> floors[] = {
        {"BM_PaintFloor", FloorText::LayOutChanging},
        {"BM_PaintFloorPreparedText", FloorText::Prepared},
        {"BM_PaintFloorDrawText", FloorText::LayOutAll}};
    for (const auto& [name, text] : floors) {
        benchmark::RegisterBenchmark(name, [&flight, text = text](benchmark::State& state) {
            const std::set<std::string> changing = changingCaptions(*flight);
            PaintFloor floor(Flight::form(), text, changing);
            floor.show();
            Flight::settle();
            for (auto _ : state) {
                floor.update();
                QCoreApplication::processEvents();
            }
            state.counters["primitives"] = floor.primitives();
            state.counters["changing_captions"] = static_cast<double>(changing.size());
        });
    }
    benchmark::RegisterBenchmark("BM_FlightPeriod", [&flight](benchmark::State& state) {
        timeFromSteadyFlight(state, *flight, true, [](const auto& game) {
            serveH(game);
            serveV(game);
            QCoreApplication::processEvents();
        });
    });
}

// Runs the shared benchmarks and the file's own with `Flight` (a Windows with
// the game in flight) made once, after the application, and set into `flight`.
template <class Flight> int runBenchmarks(int argc, char** argv, Flight*& flight) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Skarrow"));
    Flight window;
    flight = &window;
    registerFlightBenchmarks(flight);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
