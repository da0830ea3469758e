// The per-tick cost of the Game 1 window: each timer's tick on its own, the
// repaint of the whole window, and a full 100 ms period (both ticks and the
// paint they cause) as the event loop would serve it. Offscreen platform.
#include "app/StartUp.h"
#include "app/uWelcome.h"
#include "game1/uSkar.h"
#include "ui/Clock.h"
#include "ui/Dialogs.h"
#include "ui/Paths.h"
#include "ui/Random.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace {

// Time stands still: the benchmark calls the handlers itself.
class StillClock final : public ui::Clock {
public:
    std::int64_t now() const override { return 0; }
};

// A seeded generator, so every run scrolls the same cave.
class SeededRandom final : public ui::Random {
public:
    int below(int bound) override { return std::uniform_int_distribution<int>(0, bound - 1)(gen_); }

private:
    std::mt19937 gen_{12345};
};

// No box may open while measuring.
class NoDialogs final : public ui::Dialogs {
public:
    ui::MsgButton message(QWidget*, const ui::Message& box) override {
        std::fprintf(stderr, "unexpected box: %s\n", qPrintable(box.text));
        std::abort();
    }
    QString inputBox(QWidget*, const QString&, const QString&, const QString&, bool) override {
        std::abort();
    }
};

// The window in flight, shown, with the craft held in the middle of a
// straight passage so that no tick crashes it.
struct Flight {
    StillClock clock;
    SeededRandom random;
    NoDialogs dialogs;
    std::filesystem::path dir;
    std::unique_ptr<StartUp> windows;

    Flight() {
        dir = std::filesystem::temp_directory_path() / "skarrow-game1-bench";
        std::filesystem::create_directories(dir);
        ui::setDataDir(dir);
        ui::Clock::setCurrent(&clock);
        ui::Random::setCurrent(&random);
        ui::Dialogs::setCurrent(&dialogs);
        windows = std::make_unique<StartUp>();
        fmWelcome->edtUser->setBytes("Bench");
        fmSkar->show();
        settle();
    }
    ~Flight() {
        windows.reset();
        std::filesystem::remove_all(dir);
    }

    // Keeps the run alive: the craft at mid-height, the blocks far right.
    void steady() {
        TfmSkar& g = *fmSkar;
        g.imgSkar->move(16, 100);
        g.vSpeed = 0;
        g.score = 0;
        g.alive = true;
        g.shpBlock1->move(g.shpBlock1->x() < 120 ? 690 : g.shpBlock1->x(), g.shpBlock1->y());
        g.shpBlock2->move(g.shpBlock2->x() < 120 ? 690 : g.shpBlock2->x(), g.shpBlock2->y());
        for (int n = 1; n <= 3; ++n) {
            QWidget* column = g.shape(QStringLiteral("shp%1").arg(n));
            column->move(column->x(), 25);
        }
    }

    static void settle() { QCoreApplication::processEvents(); }
};

Flight* flight = nullptr;

void BM_VerticalTick(benchmark::State& state) {
    flight->settle();
    for (auto _ : state) {
        state.PauseTiming();
        flight->steady();
        fmSkar->buttonUp = !fmSkar->buttonUp;
        state.ResumeTiming();
        fmSkar->tmrVTimer();
    }
    if (!fmSkar->alive)
        state.SkipWithError("the craft crashed");
    flight->settle();
}
BENCHMARK(BM_VerticalTick);

void BM_HorizontalTick(benchmark::State& state) {
    flight->settle();
    for (auto _ : state) {
        state.PauseTiming();
        flight->steady();
        state.ResumeTiming();
        fmSkar->tmrHTimer();
    }
    flight->settle();
}
BENCHMARK(BM_HorizontalTick);

// The lookups of one horizontal tick, by name: 23 columns and a frame holder.
void BM_LookUpControlsByName(benchmark::State& state) {
    for (auto _ : state) {
        for (int n = 1; n <= 23; ++n)
            benchmark::DoNotOptimize(fmSkar->shape(QStringLiteral("shp%1").arg(n)));
        benchmark::DoNotOptimize(fmSkar->picture(QStringLiteral("img%1").arg(2)));
    }
}
BENCHMARK(BM_LookUpControlsByName);

// The whole window painted at once into its backing store.
void BM_RepaintWindow(benchmark::State& state) {
    flight->settle();
    for (auto _ : state)
        fmSkar->repaint();
}
BENCHMARK(BM_RepaintWindow);

// The whole window painted into an image, as a screenshot would.
void BM_RenderWindowIntoImage(benchmark::State& state) {
    QImage image(fmSkar->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        fmSkar->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_RenderWindowIntoImage);

// One 100 ms period of flight as the event loop serves it: the horizontal
// tick, the vertical tick, then the paint of whatever they left pending.
void BM_FlightPeriod(benchmark::State& state) {
    flight->settle();
    for (auto _ : state) {
        state.PauseTiming();
        flight->steady();
        fmSkar->buttonUp = !fmSkar->buttonUp;
        state.ResumeTiming();
        fmSkar->tmrHTimer();
        fmSkar->tmrVTimer();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_FlightPeriod);

// The alternative to leaving the paint to the event loop: the whole window
// painted synchronously right after the scroll, and what the ticks change
// after it painted again by the event loop.
void BM_FlightPeriodRepaintingAtOnce(benchmark::State& state) {
    flight->settle();
    for (auto _ : state) {
        state.PauseTiming();
        flight->steady();
        fmSkar->buttonUp = !fmSkar->buttonUp;
        state.ResumeTiming();
        fmSkar->tmrHTimer();
        fmSkar->repaint();
        fmSkar->tmrVTimer();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_FlightPeriodRepaintingAtOnce);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Skarrow"));
    Flight window;
    flight = &window;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
