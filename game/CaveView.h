// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/CaveForm.h"
#include "core/Replay.h"
#include "game/FormView.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace store {
class Session;
}

namespace game {

// A game window: a view of its game's form (FormView paints it), which
// passes the mouse and the keyboard on, asks the form's questions in boxes,
// keeps the player's best in scores.ini and records every run, keeping the
// best and the last beside it (store::ReplayShelf). The rules are the form's
// alone.
class CaveView : public FormView, protected core::Host {
    Q_OBJECT
public:
    ~CaveView() override;

    core::CaveForm& core() const { return *form_; }

protected:
    // Where a game keeps its best score: "Score1" or "Score2", and its mask.
    struct BestKey {
        const char* key;
        std::int32_t mask;
    };

    CaveView(store::Session& session, const QString& objectName, BestKey best,
             core::replay::Game game);
    // The host a game's form is made with: it records each run on its way
    // to this view.
    core::Host& recordingHost() { return recorder_; }
    // The form this view shows, made with recordingHost() on `clock`, and the
    // art its pictures name; once, from the game's constructor.
    void attach(core::CaveForm& form, core::Clock& clock, const ArtSet& art);

    void FormShow() override;
    void FormCloseQuery(bool& canClose) override;
    void FormMouseDown(Qt::MouseButton button) override;
    void FormMouseUp(Qt::MouseButton button) override;
    void FormKeyUp(int key) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    // core::Host
    std::int32_t timeOfDay() override;
    core::Answer ask(core::Question question) override;
    std::int32_t readBest() override;
    void saveBest(std::int32_t best) override;
    void leave() override;
    void changed() override;

private:
    // A visible label that keeps presses to itself lies under `at`.
    bool swallowedAt(QPoint at) const;

    // A finished run, as its file, handed over at the end-of-run answer.
    void runRecorded(std::vector<std::uint8_t> replay);
    // A replay that could not be written, reported at most once a visit.
    void replayNotWritten(const std::string& message, bool now);

    store::Session& session_;
    BestKey best_;
    core::replay::Game game_;
    core::replay::Recorder recorder_;
    // The visit's best run so far and its score: the one Abort may save,
    // which can be an earlier run than the last. A visit runs from the show
    // to leaving for the Ready Room.
    std::optional<std::vector<std::uint8_t>> visitBest_;
    std::int32_t visitBestScore_ = 0;
    core::Answer lastAnswer_ = core::Answer::None;
    // A failed replay write after Abort, shown as the window leaves.
    std::optional<std::string> unreported_;
    bool reportedThisVisit_ = false;
    core::CaveForm* form_ = nullptr;
    bool pressSwallowed_ = false;
};

} // namespace game
