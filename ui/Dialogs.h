// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace ui {

// The kind sets the icon and the standard caption.
enum class MsgKind { Error, Information, Confirm };

enum class MsgButton { None, Ok, Cancel, Abort, Retry, Yes, No };

struct Message {
    MsgKind kind = MsgKind::Information;
    QString caption; // empty: the kind's standard caption
    QString text;
    QList<MsgButton> buttons{MsgButton::Ok};
    MsgButton defaultButton = MsgButton::None; // None: the first button
    // A box that answers by itself after this many ms (0: it waits for the
    // player), as if `closeWith` were pressed, or closed from its title bar
    // when that is None: a replay's box shows the answer it recorded.
    int closeAfterMs = 0;
    MsgButton closeWith = MsgButton::None;
};

// "Error", "Information" or "Confirm".
QString standardCaption(MsgKind kind);
// The caption the box shows: its own, or the kind's standard one.
QString captionOf(const Message& box);

// Every modal box of the game goes through here, so tests can script the
// answers. Boxes are modal and run their own event loop.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The button pressed; MsgButton::None when the box was closed by its
    // title-bar close command and no button stands for that.
    virtual MsgButton message(QWidget* parent, const Message& box) = 0;

    // One-line input box with OK (default) and Cancel (also Escape). Gives the
    // text typed on OK and the empty text on Cancel.
    virtual QString inputBox(QWidget* parent, const QString& caption, const QString& prompt,
                             const QString& initial, bool masked) = 0;

    static Dialogs& current();
    static void setCurrent(Dialogs* dialogs);
};

// Message box of the given kind; buttons default to OK alone.
MsgButton messageBox(QWidget* parent, MsgKind kind, const QString& text,
                     QList<MsgButton> buttons = {MsgButton::Ok},
                     MsgButton defaultButton = MsgButton::None);

// Real Qt boxes, centred on the screen. Yes, No, Abort and Retry carry access
// letters. Escape answers Cancel, else No, else OK when OK stands alone; a box
// with Abort and Retry ignores it. Closing a box from its title bar gives its
// Escape answer, or Abort where there is one, else MsgButton::None.
class QtDialogs final : public Dialogs {
public:
    MsgButton message(QWidget* parent, const Message& box) override;
    QString inputBox(QWidget* parent, const QString& caption, const QString& prompt,
                     const QString& initial, bool masked) override;
};

} // namespace ui
