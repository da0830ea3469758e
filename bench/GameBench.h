// SPDX-License-Identifier: GPL-3.0-or-later
// What both game benchmarks stand on: time standing still, a seeded cave, no
// box but the wire-cutter offer, every window created as at start-up with a
// signed-in name, and a main that runs the benchmarks on the offscreen platform.
#pragma once

#include "app/StartUp.h"
#include "app/uWelcome.h"
#include "support/GameAccess.h"
#include "support/WindowAccess.h"
#include "ui/Clock.h"
#include "ui/Dialogs.h"
#include "ui/Paths.h"
#include "ui/TimeOfDay.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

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

// The benchmarks both games share, on the window `Flight::form()` (its
// controls and ticks through `Flight::window()`): the
// vertical tick, the scroll tick (named `Flight::ScrollTickName`, followed by
// `Flight::checkScroll`), the repaint of the whole window, its render into an
// image, and one 100 ms period of flight as the event loop serves it: the
// scroll tick, the vertical tick, then the paint of whatever they left pending.
template <class Flight> void registerFlightBenchmarks(Flight*& flight) {
    benchmark::RegisterBenchmark("BM_VerticalTick", [&flight](benchmark::State& state) {
        timeFromSteadyFlight(state, *flight, true, [](const auto& game) { game.tmrVTimer(); });
    });
    benchmark::RegisterBenchmark(Flight::ScrollTickName, [&flight](benchmark::State& state) {
        timeFromSteadyFlight(state, *flight, false, [](const auto& game) { game.tmrHTimer(); });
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
    benchmark::RegisterBenchmark("BM_FlightPeriod", [&flight](benchmark::State& state) {
        timeFromSteadyFlight(state, *flight, true, [](const auto& game) {
            game.tmrHTimer();
            game.tmrVTimer();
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
