// SPDX-License-Identifier: GPL-3.0-or-later
// The per-tick cost of the Game 2 window (the benchmarks of GameBench.h) in
// flight with the ladder out. Offscreen platform.
#include "GameBench.h"
#include "game2/uSkar2.h"

namespace {

// The window in flight, shown, with the ladder out and the craft held low in a
// straight passage, where the ladder reaches the soldiers but no tick crashes it.
struct Flight : bench::Windows {
    static constexpr const char* ScrollTickName = "BM_ScrollTick";
    static testing_support::Game2Access window() { return testing_support::Game2Access(*fmSkar2); }
    static game::CaveView& form() { return *fmSkar2; }
    // Whether the ladder has picked anyone up since the window was made.
    static inline bool pickedUp = false;
    // A lap of the soldier takes 23 ticks; the first, short runs see none.
    static void checkScroll(benchmark::State& state) {
        if (state.iterations() > 100 && !pickedUp)
            state.SkipWithError("the ladder never picked anyone up");
    }

    Flight() : Windows("skarrow-game2-bench") {
        fmSkar2->show();
        window().setLadder(51);
        settle();
    }

    // Keeps the run alive and in open flight: the craft low in the passage,
    // the blocks off to the right, the soldier within the ladder's reach,
    // never 15 soldiers on board.
    void steady() {
        const auto g = window();
        g.imgSkar()->move(16, 120);
        g.imgLad()->move(46, 143);
        g.imgS()->move(g.imgS()->x(), 190); // on the floor of the straight passage: in reach
        g.vSpeed() = 0;
        g.alive() = true;
        // Seen here, before the count is put back: a run may end just after.
        pickedUp = pickedUp || g.soldiersCarried() > 0;
        if (g.soldiersCarried() >= 14)
            g.carry(0);
        g.shpBlock1()->move(g.shpBlock1()->x() < 120 ? 690 : g.shpBlock1()->x(),
                            g.shpBlock1()->y());
        g.shpBlock2()->move(g.shpBlock2()->x() < 120 ? 690 : g.shpBlock2()->x(),
                            g.shpBlock2()->y());
        for (int n = 1; n <= 4; ++n) { // shp4 slides under the craft in the scroll
            core::Shape* column = fmSkar2->core().shape("shp" + std::to_string(n));
            column->move(column->x(), 25);
        }
    }
};

Flight* flight = nullptr;

} // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, flight);
}
