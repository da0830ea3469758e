// SPDX-License-Identifier: GPL-3.0-or-later
// The per-tick cost of the Game 1 window (the benchmarks of GameBench.h),
// the cost of finding its controls by name, and a flight period that paints
// at once instead of leaving it to the event loop. Offscreen platform.
#include "GameBench.h"
#include "game1/uSkar.h"

namespace {

// The window in flight, shown, with the craft held in the middle of a
// straight passage so that no tick crashes it.
struct Flight : bench::Windows {
    static constexpr const char* ScrollTickName = "BM_HorizontalTick";
    static testing_support::CaveAccess window() { return testing_support::CaveAccess(*fmSkar); }
    static game::CaveView& form() { return *fmSkar; }
    static void checkScroll(benchmark::State&) {}

    Flight() : Windows("skarrow-game1-bench") {
        fmSkar->show();
        settle();
    }

    // Keeps the run alive: the craft at mid-height, the blocks far right.
    void steady() {
        const auto g = window();
        g.imgSkar()->move(16, 100);
        g.vSpeed() = 0;
        g.score() = 0;
        g.alive() = true;
        g.shpBlock1()->move(g.shpBlock1()->x() < 120 ? 690 : g.shpBlock1()->x(),
                            g.shpBlock1()->y());
        g.shpBlock2()->move(g.shpBlock2()->x() < 120 ? 690 : g.shpBlock2()->x(),
                            g.shpBlock2()->y());
        for (int n = 1; n <= 4; ++n) { // shp4 slides under the craft in the scroll
            core::Shape* column = fmSkar->core().shape("shp" + std::to_string(n));
            column->move(column->x(), 25);
        }
    }
};

Flight* flight = nullptr;

// The lookups of one horizontal tick, by name: 23 columns and a frame holder.
void BM_LookUpControlsByName(benchmark::State& state) {
    for (auto _ : state) {
        for (int n = 1; n <= 23; ++n)
            benchmark::DoNotOptimize(fmSkar->core().shape("shp" + std::to_string(n)));
        benchmark::DoNotOptimize(fmSkar->core().picture("img" + std::to_string(2)));
    }
}
BENCHMARK(BM_LookUpControlsByName);

// The alternative to leaving the paint to the event loop: the whole window
// painted synchronously right after the scroll, and what the ticks change
// after it painted again by the event loop.
void BM_FlightPeriodRepaintingAtOnce(benchmark::State& state) {
    bench::timeFromSteadyFlight(state, *flight, true, [](const testing_support::CaveAccess& game) {
        bench::serveH(game);
        fmSkar->repaint();
        bench::serveV(game);
        QCoreApplication::processEvents();
    });
}
BENCHMARK(BM_FlightPeriodRepaintingAtOnce);

} // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, flight);
}
