// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

namespace testing_support {

// Stands in for real dialogs by comparing each request with the front of a queue that the test
// fills in advance. Boxes and inputs have separate queues, so order is checked within each kind
// but not between them. A mismatch is recorded without stopping, so the caller still gets the
// scripted answer and runs on.
ui::MsgButton ScriptedDialogs::message(QWidget*, const ui::Message& box) {
    shown_.push_back(ui::captionOf(box) + QStringLiteral(": ") + box.text);
    if (boxes_.empty()) {
        ADD_FAILURE() << "unexpected box \"" << ui::captionOf(box).toStdString() << "\": \""
                      << box.text.toStdString() << "\"";
        // With nothing scripted, the first button is returned so that the caller can carry on
        // after the failure.
        return box.buttons.isEmpty() ? ui::MsgButton::None : box.buttons.first();
    }
    // The entry leaves the queue before whileOpen runs, so a box opened from inside it meets the
    // next entry, not this one again.
    ExpectedBox expected = std::move(boxes_.front());
    boxes_.pop_front();
    if (!expected.anyText)
        EXPECT_EQ(expected.text.toStdString(), box.text.toStdString());
    EXPECT_EQ(static_cast<int>(expected.kind), static_cast<int>(box.kind));
    const QString caption =
        expected.caption.isEmpty() ? ui::standardCaption(expected.kind) : expected.caption;
    EXPECT_EQ(caption.toStdString(), ui::captionOf(box).toStdString());
    EXPECT_EQ(expected.buttons, box.buttons);
    // None stands for the first button on both sides: with Abort and Retry, an unset default
    // equals an explicit Abort.
    const ui::MsgButton def = box.defaultButton == ui::MsgButton::None && !box.buttons.isEmpty()
                                  ? box.buttons.first()
                                  : box.defaultButton;
    const ui::MsgButton expectedDef =
        expected.defaultButton == ui::MsgButton::None && !expected.buttons.isEmpty()
            ? expected.buttons.first()
            : expected.defaultButton;
    EXPECT_EQ(static_cast<int>(expectedDef), static_cast<int>(def));
    EXPECT_EQ(expected.closeAfterMs, box.closeAfterMs);
    EXPECT_EQ(static_cast<int>(expected.closeWith), static_cast<int>(box.closeWith));
    if (expected.whileOpen)
        expected.whileOpen();
    return expected.answer;
}

QString ScriptedDialogs::inputBox(QWidget*, const QString& caption, const QString& prompt,
                                  const QString& initial, bool masked) {
    shown_.push_back(caption + QStringLiteral(": ") + prompt);
    if (inputs_.empty()) {
        ADD_FAILURE() << "unexpected input box \"" << caption.toStdString() << "\"";
        return QString();
    }
    ExpectedInput expected = std::move(inputs_.front());
    inputs_.pop_front();
    EXPECT_EQ(expected.caption.toStdString(), caption.toStdString());
    EXPECT_EQ(expected.prompt.toStdString(), prompt.toStdString());
    // The script has no field for initial text, so a prefilled input fails the test.
    EXPECT_TRUE(initial.isEmpty());
    EXPECT_EQ(expected.masked, masked);
    return expected.answer;
}

void ScriptedDialogs::expectError(const QString& text, const QString& caption) {
    ExpectedBox box;
    box.kind = ui::MsgKind::Error;
    box.caption = caption;
    box.text = text;
    expect(std::move(box));
}

void ScriptedDialogs::expectInformation(const QString& text) {
    ExpectedBox box;
    box.kind = ui::MsgKind::Information;
    box.text = text;
    expect(std::move(box));
}

// Entries still waiting are dropped without a failure, and allShown is true afterwards.
void ScriptedDialogs::clear() {
    boxes_.clear();
    inputs_.clear();
    shown_.clear();
}

} // namespace testing_support
