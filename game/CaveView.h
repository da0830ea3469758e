// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/CaveForm.h"
#include "game/FormView.h"

#include <cstdint>

namespace store {
class Session;
}

namespace game {

// A game window: a view of its game's form (FormView paints it), which
// passes the mouse and the keyboard on, asks the form's questions in boxes,
// and keeps the player's best in scores.ini. The rules are the form's alone.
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

    CaveView(store::Session& session, const QString& objectName, BestKey best);
    // The form this view shows, and the art its pictures name; once, from the
    // game's constructor.
    void attach(core::CaveForm& form, const ArtSet& art);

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

    store::Session& session_;
    BestKey best_;
    core::CaveForm* form_ = nullptr;
    bool pressSwallowed_ = false;
};

} // namespace game
