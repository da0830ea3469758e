// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/Dialogs.h"

#include <QString>
#include <deque>
#include <functional>
#include <vector>

namespace testing_support {

// A box the test expects next, and how it is answered.
struct ExpectedBox {
    ui::MsgKind kind = ui::MsgKind::Information;
    QString caption; // empty: the kind's standard caption
    QString text;
    bool anyText = false; // the test checks the text itself, from shown()
    QList<ui::MsgButton> buttons{ui::MsgButton::Ok};
    ui::MsgButton defaultButton = ui::MsgButton::None;
    ui::MsgButton answer = ui::MsgButton::Ok;
    // A box that answers by itself: after this long, with this button.
    int closeAfterMs = 0;
    ui::MsgButton closeWith = ui::MsgButton::None;
    std::function<void()> whileOpen; // runs inside the box, before the answer
};

struct ExpectedInput {
    QString caption;
    QString prompt;
    bool masked = true;
    QString answer; // the empty text answers Cancel
};

// Boxes are answered from the script in order; an unexpected box, or one
// that differs from what was expected, fails the test.
class ScriptedDialogs final : public ui::Dialogs {
public:
    ui::MsgButton message(QWidget* parent, const ui::Message& box) override;
    QString inputBox(QWidget* parent, const QString& caption, const QString& prompt,
                     const QString& initial, bool masked) override;

    void expect(ExpectedBox box) { boxes_.push_back(std::move(box)); }
    void expectInput(ExpectedInput input) { inputs_.push_back(std::move(input)); }
    void expectError(const QString& text, const QString& caption = QString());
    void expectInformation(const QString& text);

    bool allShown() const { return boxes_.empty() && inputs_.empty(); }
    // Every box shown so far, as "caption: text".
    const std::vector<QString>& shown() const { return shown_; }
    void clear();

private:
    std::deque<ExpectedBox> boxes_;
    std::deque<ExpectedInput> inputs_;
    std::vector<QString> shown_;
};

} // namespace testing_support
