// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Clock.h"
#include "core/Controls.h"
#include "core/Fields.h"
#include "core/Host.h"

#include <array>
#include <cstdint>
#include <string>

namespace testing_support {
class CaveAccess;
}

namespace core {

enum class MouseButton : std::uint8_t { Left, Right, Middle };
enum class Key : std::uint8_t { Space, Other };

// What both games are made of and play alike: the cave's 23 columns, the
// craft and its frame holders, the two blocks, the three score labels, the
// two timers, the run fields both games keep, the collision tests of the
// vertical tick, the scroll steps both games take, the crash and the
// end-of-run box with the best-score save. Each game builds the controls in
// its own order (creation order is painting order) and plays its own ticks
// from the steps below. Its clock and its host are given to it: nothing here
// reads the time, the player or a file by itself.
class CaveForm {
public:
    static constexpr int Columns = 23;
    // The client area a view shows the form in.
    static constexpr int ClientWidth = 691, ClientHeight = 349;
    // Where a block enters and its top is chosen, out of sight beyond the
    // right edge of the 691-pixel-wide client area.
    static constexpr int BlockEntry = 720;
    // Each tick moves the world one column pitch to the left.
    static constexpr int Pitch = 30;

    CaveForm(const CaveForm&) = delete;
    CaveForm& operator=(const CaveForm&) = delete;
    virtual ~CaveForm() = default;

    // Every control in creation order, which is painting order.
    const Controls& controls() const { return controls_; }
    // A column ("shp" + n) or picture holder ("img" + n, ...) by its name.
    Shape* shape(std::string_view name) const { return controls_.shape(name); }
    Picture* picture(std::string_view name) const { return controls_.picture(name); }
    Label* label(std::string_view name) const { return controls_.label(name); }

    // The form's events, as its window passes them on.
    virtual void FormShow() = 0;
    void FormMouseDown(MouseButton button);
    void FormMouseUp(MouseButton button);
    virtual void FormKeyUp(Key key) { (void)key; }

    // For a record of a run: every field of the run state, the parts' too.
    virtual void visitFields(FieldVisitor& visitor);
    // Starts a run as Retry does, without the box: the re-run of a recorded
    // run that began with a Retry begins here.
    void StartRun();
    // Whether `timer` is one of this form's two.
    bool ownsTimer(const Timer& timer) const { return &timer == &tmrV || &timer == &tmrH; }

protected:
    // Where a game keeps its best: "Score1" or "Score2" is the host's business.
    // `scoreLeft`: the left of the score labels (596 in Game 1, 588 in Game 2).
    CaveForm(Clock& clock, Host& host, int scoreLeft);

    // Building, each in the order the game paints them.
    // shp1 ... shp23, rightmost first when `newestFirst`.
    void makeColumns(bool newestFirst);
    void makeCraft();
    Shape& makeBlock(int n);
    // lblScore, lblBest, lblEver and the others at their tops.
    Label& makeScoreLabel(const char* name, int top, std::string caption);
    // The hidden frame holders from `first` up to (not including) `last` of
    // their creation order: img2, img1, img0, img3, imgB0 ... imgB3, imgD,
    // imgD2, imgD1, imgD0, imgD3. They stay empty until loadFrames or
    // copyFramesFrom fills them.
    void makeFrameHolders(int first, int last);
    static constexpr int FrameHolders = 13;
    // The owner of the picture set (Game 1), once every holder is made: each
    // holder and the craft show their art.
    void loadFrames();
    // This window's frames and its craft become the pictures of `owner`'s
    // frames; the first falling frame and the craft are the level craft of img0.
    void copyFramesFrom(const CaveForm& owner);

    // Starts the cave of a run (both games' Reset): the timers, tmrH first;
    // vSpeed, buttonUp, alive, a fresh caveRising; block 1 parked at left 0
    // (across the craft) and block 2 at `block2Left`, both hidden; every column
    // at top 25; the craft at top 72, 35 high, on its first rotor frame; the
    // score at 0.
    void ResetCave(int block2Left);
    // The flying craft has hit something: it falls from the next vertical tick
    // and the scroll slows to 200 ms.
    void EndGame();
    // FormShow: the stored best read and shown as "Best Ever: ".
    void ShowStoredBest();

    // The vertical tick's pieces.
    // vSpeed grows by 5 when sinking, shrinks by 4 otherwise, kept in -9 ... 12;
    // the craft moves by it.
    void ClimbOrSink(bool sink);
    // Hit against shp1, shp2 and shp3, the columns under the craft.
    bool hitsCave() const;
    // BHit against block 1 or block 2, shown or not.
    bool hitsBlock() const;
    // The falling craft has reached a floor under it (EHit) or come down on a block (BVHit).
    bool restsOnGround() const;
    // tmrV stops, frame is -1 and the craft is lifted by 5: the explosion follows.
    void ComeToRest();

    // The scroll tick's pieces, in their order.
    // Block 1 shows; block 2 once it is at the block entry or nearer.
    void ShowBlocks();
    // The step of this tick: a fresh draw, its last two digits divided by `divisor`.
    int DrawStep(int divisor);
    // Every column takes the top of the one to its right.
    void ShiftCave();
    // The newest column turns on a step of 7 to 9 and at its bounds, then moves by `step`.
    void DriftCave(int step);
    // A block at the block entry takes its top from the step.
    void BlockHeights(int step);
    // Both blocks 30 to the left.
    void MoveBlocks();
    // "Score: ", and "Best: " and "Best Ever: " whenever the score beats them;
    // then the next rotor frame in flight, falling frame in the fall.
    void ShowScoreAndFrame();
    // Once the craft rests (tmrV stopped): four fireball frames, the wreck and
    // the end-of-run box; Retry starts the next run, Abort saves the best and
    // goes back to the Ready Room.
    void CrashEnd();

    virtual void Reset() = 0;
    virtual void tmrVTimer() = 0;
    virtual void tmrHTimer() = 0;

    // What the timers tell the ticks. The scroll stands still while the
    // craft flies only where Game 2's base has stopped it under the craft;
    // the vertical timer stops once the wreck has come to rest.
    bool stoppedAtBase() const { return !tmrH.enabled(); }
    bool craftAtRest() const { return !tmrV.enabled(); }

    Shape& column(int n) const { return *columns_[n]; }
    Controls& form() { return controls_; }
    Host& host() const { return host_; }

    Picture* imgSkar = nullptr;
    Label* lblScore = nullptr;
    Shape* shpBlock1 = nullptr;
    Shape* shpBlock2 = nullptr;
    Label* lblBest = nullptr;
    Label* lblEver = nullptr;
    Timer tmrV;
    Timer tmrH;

    // Run state.
    bool buttonUp = false;
    bool alive = false;
    std::int32_t vSpeed = 0;
    bool caveRising = false;
    std::int32_t score = 0;
    std::int32_t storedBest = 0;
    std::int32_t frame = 0;

private:
    friend class testing_support::CaveAccess;

    using Frames = std::array<Picture*, 4>;
    // The holder slot a frame holder fills.
    Picture*& frameSlot(int holder);
    // After Abort: a Best Ever above storedBest goes to the host to be saved.
    void SaveBest();

    Controls controls_;
    Host& host_;
    int scoreLeft_;
    std::array<Shape*, Columns + 1> columns_{}; // shp1 ... shp23 at 1 ... 23
    Frames rotor_{};
    Frames falling_{};
    Frames fireball_{};
    Picture* wreck_ = nullptr;
};

// The number a caption holds from character `from` (counted from 1) to its
// end, leading blanks allowed; 0 when that text is not a number.
std::int32_t captionNumber(const Label& label, int from);

} // namespace core
