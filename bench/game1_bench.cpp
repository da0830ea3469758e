// The per-tick cost of the Game 1 window: each timer's tick on its own, the
// repaint of the whole window, and a full 100 ms period (both ticks and the
// paint they cause) as the event loop would serve it. Offscreen platform.
#include "GameBench.h"
#include "game1/uSkar.h"

#include <QImage>
#include <QPainter>

namespace {

// The window in flight, shown, with the craft held in the middle of a
// straight passage so that no tick crashes it.
struct Flight : bench::Windows {
    Flight() : Windows("skarrow-game1-bench") {
        fmSkar->show();
        settle();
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
    return bench::runBenchmarks(argc, argv, flight);
}
