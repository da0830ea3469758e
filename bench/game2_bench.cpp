// The per-tick cost of the Game 2 window: each timer's tick on its own, the
// repaint of the whole window, and a full 100 ms period (both ticks and the
// paint they cause) as the event loop would serve it. Offscreen platform.
#include "GameBench.h"
#include "game2/uSkar2.h"

#include <QImage>

namespace {

// The window in flight, shown, with the ladder out and the craft held low in a
// straight passage, where the ladder reaches the soldiers but no tick crashes it.
struct Flight : bench::Windows {
    Flight() : Windows("skarrow-game2-bench") {
        fmSkar2->show();
        fmSkar2->ladderExtending = false;
        fmSkar2->setLadderHeight(51);
        settle();
    }

    // Keeps the run alive and in open flight: the craft low in the passage,
    // the blocks off to the right, the soldier within the ladder's reach,
    // never 15 soldiers on board.
    void steady() {
        TfmSkar2& g = *fmSkar2;
        g.imgSkar->move(16, 120);
        g.imgLad->move(46, 143);
        g.imgS->move(g.imgS->x(), 190); // on the floor of the straight passage: in reach
        g.vSpeed = 0;
        g.alive = true;
        if (g.soldiersCarried >= 14)
            g.soldiersCarried = 0;
        g.shpBlock1->move(g.shpBlock1->x() < 120 ? 690 : g.shpBlock1->x(), g.shpBlock1->y());
        g.shpBlock2->move(g.shpBlock2->x() < 120 ? 690 : g.shpBlock2->x(), g.shpBlock2->y());
        for (int n = 1; n <= 4; ++n) { // shp4 slides under the craft in the scroll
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
        fmSkar2->buttonUp = !fmSkar2->buttonUp;
        state.ResumeTiming();
        fmSkar2->tmrVTimer();
    }
    if (!fmSkar2->alive)
        state.SkipWithError("the craft crashed");
    flight->settle();
}
BENCHMARK(BM_VerticalTick);

void BM_ScrollTick(benchmark::State& state) {
    flight->settle();
    for (auto _ : state) {
        state.PauseTiming();
        flight->steady();
        state.ResumeTiming();
        fmSkar2->tmrHTimer();
    }
    // A lap of the soldier takes 23 ticks; the first, short runs see none.
    if (state.iterations() > 100 && fmSkar2->soldiersCarried == 0)
        state.SkipWithError("the ladder never picked anyone up");
    flight->settle();
}
BENCHMARK(BM_ScrollTick);

// The whole window painted at once into its backing store.
void BM_RepaintWindow(benchmark::State& state) {
    flight->settle();
    for (auto _ : state)
        fmSkar2->repaint();
}
BENCHMARK(BM_RepaintWindow);

// The whole window painted into an image, as a screenshot would.
void BM_RenderWindowIntoImage(benchmark::State& state) {
    QImage image(fmSkar2->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        fmSkar2->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_RenderWindowIntoImage);

// One 100 ms period of flight as the event loop serves it: the scroll tick,
// the vertical tick, then the paint of whatever they left pending.
void BM_FlightPeriod(benchmark::State& state) {
    flight->settle();
    for (auto _ : state) {
        state.PauseTiming();
        flight->steady();
        fmSkar2->buttonUp = !fmSkar2->buttonUp;
        state.ResumeTiming();
        fmSkar2->tmrHTimer();
        fmSkar2->tmrVTimer();
        QCoreApplication::processEvents();
    }
    if (!fmSkar2->alive)
        state.SkipWithError("the craft crashed");
}
BENCHMARK(BM_FlightPeriod);

} // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, flight);
}
