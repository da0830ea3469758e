// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/CaveForm.h"
#include "ui/Form.h"
#include "ui/Picture.h"

#include <QFont>
#include <array>
#include <memory>
#include <string>
#include <unordered_map>

namespace ui {
class TextBlock;
}

namespace game {

// A window that shows a game's form: it paints the form's controls in
// creation order in one pass, as a form paints its windowless controls. The
// form is someone else's: a game window's own, or a replay's re-run.
class FormView : public ui::Form {
    Q_OBJECT
public:
    // The pictures the view draws for each art id of the form.
    using ArtSet = std::array<ui::Bitmap, core::ArtCount>;

    ~FormView() override;

    const ArtSet& art() const { return art_; }
    // Where a label's caption shows, measured in its font.
    QRect labelRect(const core::Label& label) const;

protected:
    explicit FormView(const QString& caption);
    // The form painted from now on, and the art its pictures name.
    void showForm(const core::CaveForm& form, const ArtSet& art);
    const core::CaveForm& shownForm() const { return *shown_; }

    void paintEvent(QPaintEvent* event) override;

private:
    // The label's caption laid out in its font, kept from caption to caption.
    ui::TextBlock& text(const core::Label& label) const;
    QFont fontOf(const core::Font& font) const;

    void paintShape(QPainter& painter, const core::Shape& shape) const;
    void paintPicture(QPainter& painter, const core::Picture& picture) const;
    void paintLabel(QPainter& painter, const core::Label& label) const;

    const core::CaveForm* shown_ = nullptr;
    ArtSet art_;
    // Each label's caption laid out, and the bytes it was laid out from.
    struct LaidOut {
        std::unique_ptr<ui::TextBlock> block;
        core::Font font; // the descriptor `block` was made for
        std::string caption;
    };
    mutable std::unordered_map<const core::Label*, LaidOut> text_;
};

} // namespace game
