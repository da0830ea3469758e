#pragma once

#include <QString>
#include <array>
#include <cstdint>

class QWidget;
namespace ui {
class Label;
class Picture;
class Shape;
} // namespace ui
namespace store {
class Session;
}

// Pieces both game windows play the same way.
namespace game {

// A game window's cave columns and frame holders, found by their names once:
// a scroll would otherwise look up 24 controls.
struct NamedControls {
    static constexpr int Columns = 23;
    static constexpr int Frames = 4;

    // shp1 ... shp23 at 1 ... 23, img0 ... img3, imgD0 ... imgD3,
    // imgB0 ... imgB3 and imgD, all direct children of `window`.
    explicit NamedControls(const QWidget& window);
    NamedControls() = default;

    std::array<ui::Shape*, Columns + 1> columns{};
    std::array<ui::Picture*, Frames> rotor{};
    std::array<ui::Picture*, Frames> falling{};
    std::array<ui::Picture*, Frames> fireball{};
    ui::Picture* wreck = nullptr;
};

// The number a caption holds from character `from` (counted from 1) to its
// end, leading blanks allowed; 0 when that text is not a number.
std::int32_t captionNumber(const ui::Label& label, int from);

// The scroll step: reseed, draw n with 0 <= n <= 999,999,998, and give the
// last two decimal digits of n divided by `divisor` (7 in Game 1, 8 in Game 2).
int drawStep(int divisor);

// The cave and craft as a run starts: block 1 parked at left 0 (across the
// craft) and block 2 at `block2Left`, both hidden; every column at top 25;
// the craft at top 72, 35 high, on its first rotor frame.
void parkCave(const NamedControls& cave, ui::Shape& block1, ui::Shape& block2, int block2Left,
              ui::Picture& craft);

// The vertical speed after one tick: 5 down when sinking, 4 up otherwise,
// kept between -9 and 12.
int nextSpeed(int vSpeed, bool sink);

// The cave's scroll: each column takes the top of the one to its right.
void shiftCave(const NamedControls& cave);

// The newest cave column's move in a scroll: a step of 7 to 9 turns the
// cave, the top and bottom bounds (10 and 150) turn it back, then it moves
// `step` up when rising and down otherwise.
void driftCave(ui::Shape& newest, bool& caveRising, int step);

// The score label, and "Best:" and "Best Ever:" whenever `score` beats them.
void showScore(std::int32_t score, ui::Label& lblScore, ui::Label& lblBest, ui::Label& lblEver);

// The next rotor or falling frame: 0, 1, 2, 3, 0, ...
int nextFrame(int frame);

// The cave's first direction for a run: reseed, draw r with 0 <= r <= 8;
// rising when r is 5 or more.
bool drawCaveRising();

// The best score stored under `key` for the current user, unsealed with
// `mask`: 0 for a missing, damaged or foreign value.
std::int32_t readStoredBest(store::Session& session, const char* key, std::int32_t mask);

// The end-of-run box "You Died": true when the player chose Retry; Abort or
// closing the box gives false.
bool askRetry(QWidget* parent);

// After Abort: when the Best Ever number (read from character 11 of its
// caption) beats storedBest, seal and write it under `key`. A best above
// the largest sealable score is saved as that score. A failed write is
// reported in the uncaught-error box; the caller leaves for the Ready Room either way.
void saveBest(store::Session& session, QWidget* parent, const ui::Label& lblEver,
              std::int32_t storedBest, const char* key, std::int32_t mask);

// The end of a crash: "You Died" asks; on Retry gives true and the window
// starts again; on Abort saves the best under `key`, hides `window`, shows
// the Ready Room and gives false.
bool retryOrLeave(store::Session& session, QWidget& window, const ui::Label& lblEver,
                  std::int32_t storedBest, const char* key, std::int32_t mask);

} // namespace game
