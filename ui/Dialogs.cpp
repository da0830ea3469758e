// SPDX-License-Identifier: GPL-3.0-or-later
#include "Dialogs.h"

#include "Edit.h"
#include "Form.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace ui {

namespace {

Dialogs* currentDialogs = nullptr;

// "&" marks the access letter: Alt+letter, and the bare letter while the box
// has the focus, press the button. OK and Cancel are the desktop's own.
QString labelOf(MsgButton button) {
    switch (button) {
    case MsgButton::Abort:
        return QStringLiteral("&Abort");
    case MsgButton::Retry:
        return QStringLiteral("&Retry");
    case MsgButton::Yes:
        return QStringLiteral("&Yes");
    case MsgButton::No:
        return QStringLiteral("&No");
    case MsgButton::Ok:
    case MsgButton::Cancel:
    case MsgButton::None:
        break;
    }
    return QString();
}

QMessageBox::Icon iconOf(MsgKind kind) {
    switch (kind) {
    case MsgKind::Error:
        return QMessageBox::Critical;
    case MsgKind::Information:
        return QMessageBox::Information;
    case MsgKind::Confirm:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// The button Escape presses: Cancel, else No, else OK when it stands alone.
// A box with none of those (Abort and Retry) ignores Escape, so that "You
// Died" is not dismissed by a stray key.
MsgButton escapeAnswer(const QList<MsgButton>& buttons) {
    if (buttons.contains(MsgButton::Cancel))
        return MsgButton::Cancel;
    if (buttons.contains(MsgButton::No))
        return MsgButton::No;
    if (buttons == QList<MsgButton>{MsgButton::Ok})
        return MsgButton::Ok;
    return MsgButton::None;
}

// Closing a box from its title bar gives its Escape answer, or Abort where
// there is one: closing "You Died" leaves the game.
MsgButton closeAnswer(const QList<MsgButton>& buttons) {
    const MsgButton escape = escapeAnswer(buttons);
    if (escape == MsgButton::None && buttons.contains(MsgButton::Abort))
        return MsgButton::Abort;
    return escape;
}

// Qt places a dialog over its parent; the game's boxes stand in the middle of
// the screen wherever the player has dragged the window. Called after the
// base class has sized the box, before it is mapped.
void centreOnScreen(QWidget& box, const QShowEvent* event) {
    if (!event->spontaneous())
        box.move(centredPosition(box.frameGeometry().size()));
}

// What the title bar and the desktop's frame may take, which a box does not
// know before it is mapped.
constexpr int FrameReserve = 48;

// Marks where a text too long for the screen was cut.
const QChar Ellipsis(0x2026);

// The first length characters of text, and the mark when that is not all.
QString cut(const QString& text, qsizetype length) {
    if (length >= text.size())
        return text;
    // Never half of a surrogate pair.
    if (length > 0 && text[length - 1].isHighSurrogate())
        --length;
    return text.left(length) + Ellipsis;
}

QRect screenArea(const QWidget* widget) {
    const QScreen* screen =
        widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// The text as rows no wider than width, broken after the last blank that
// fits or, in a word longer than a row, where the row is full (a reply may be
// one line of a megabyte); at most maxRows of them, and the mark after the
// last when that is not all. The box would wrap a long word only at the edge
// of the screen, and then not at all once its text changes.
QString screenful(const QString& text, const QFontMetrics& metrics, int width, int maxRows) {
    QStringList rows;
    qsizetype start = 0;  // of the row being filled
    qsizetype blank = -1; // the last blank in it
    int filled = 0;       // its width so far
    for (qsizetype i = 0; i < text.size() && rows.size() < maxRows; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\n')) {
            rows.append(text.mid(start, i - start));
            start = i + 1;
            blank = -1;
            filled = 0;
            continue;
        }
        filled += metrics.horizontalAdvance(c);
        if (filled > width && i > start) {
            const qsizetype end = blank > start ? blank : i;
            rows.append(text.mid(start, end - start));
            start = end == blank ? blank + 1 : i;
            blank = -1;
            filled = metrics.horizontalAdvance(text.mid(start, i + 1 - start));
        }
        if (c == QLatin1Char(' '))
            blank = i;
    }
    if (rows.size() < maxRows)
        rows.append(text.mid(start));
    else if (start < text.size())
        return rows.join(QLatin1Char('\n')) + Ellipsis;
    return rows.join(QLatin1Char('\n'));
}

// A box without an Escape answer swallows Escape and, closed from its title
// bar, ends with no button pressed (message() maps that to closeAnswer).
// A text taller than the screen is cut, so that the buttons stay on it.
class MessageBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    bool escapeAnswers = true;

    void setFullText(const QString& text) {
        const QRect area = screenArea(parentWidget());
        const QFontMetrics metrics(font());
        // Rows narrow enough that the box, with its icon and margins, stays
        // below the width at which it wraps them again on its own.
        const int width = std::min(area.width() / 2, 500) - 100;
        const int rows = std::max(1, (area.height() - FrameReserve) / metrics.lineSpacing());
        fullText_ = screenful(text, metrics, width, rows);
        setText(fullText_);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (!escapeAnswers && event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        if (escapeAnswers) {
            QMessageBox::closeEvent(event);
            return;
        }
        event->accept();
        done(QDialog::Rejected);
    }
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        fitScreen();
        centreOnScreen(*this, event);
    }

private:
    // Cuts the text until the box fits; the box sizes itself to its text
    // only while it is visible. The height grows about in step with the
    // text, so a few layouts of the text are enough.
    void fitScreen() {
        const int room = screenArea(this).height() - FrameReserve;
        qsizetype length = fullText_.size();
        for (int attempt = 0; attempt < 12 && height() > room && length > 0; ++attempt) {
            const double share = 0.95 * room / height();
            length =
                std::min(length - 1, static_cast<qsizetype>(static_cast<double>(length) * share));
            setText(cut(fullText_, length));
        }
    }

    QString fullText_;
};

class InputDialog final : public QDialog {
public:
    using QDialog::QDialog;

protected:
    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        centreOnScreen(*this, event);
    }
};

// One role for all, so the buttons stand in the order given rather than in
// the desktop's order of roles. OK and Cancel keep the caption (and icon) the
// desktop gives its own standard buttons.
QPushButton* addButton(QMessageBox& dialog, MsgButton button) {
    if (button != MsgButton::Ok && button != MsgButton::Cancel)
        return dialog.addButton(labelOf(button), QMessageBox::ActionRole);
    QPushButton* standard =
        dialog.addButton(button == MsgButton::Ok ? QMessageBox::Ok : QMessageBox::Cancel);
    dialog.removeButton(standard);
    dialog.addButton(standard, QMessageBox::ActionRole);
    return standard;
}

} // namespace

QString standardCaption(MsgKind kind) {
    switch (kind) {
    case MsgKind::Error:
        return QStringLiteral("Error");
    case MsgKind::Information:
        return QStringLiteral("Information");
    case MsgKind::Confirm:
        return QStringLiteral("Confirm");
    }
    return {};
}

QString captionOf(const Message& box) {
    return box.caption.isEmpty() ? standardCaption(box.kind) : box.caption;
}

Dialogs& Dialogs::current() {
    Q_ASSERT_X(currentDialogs, "ui::Dialogs", "no dialogs set");
    return *currentDialogs;
}

void Dialogs::setCurrent(Dialogs* dialogs) {
    currentDialogs = dialogs;
}

MsgButton messageBox(QWidget* parent, MsgKind kind, const QString& text, QList<MsgButton> buttons,
                     MsgButton defaultButton) {
    Message box;
    box.kind = kind;
    box.text = text;
    box.buttons = std::move(buttons);
    box.defaultButton = defaultButton;
    return Dialogs::current().message(parent, box);
}

MsgButton QtDialogs::message(QWidget* parent, const Message& box) {
    QString text = box.text;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    MessageBox dialog(iconOf(box.kind), captionOf(box), QString(), QMessageBox::NoButton, parent);
    dialog.setTextFormat(Qt::PlainText);
    dialog.setFullText(text);
    QList<QPushButton*> buttons;
    for (MsgButton b : box.buttons)
        buttons.append(addButton(dialog, b));
    const MsgButton def = box.defaultButton == MsgButton::None && !box.buttons.isEmpty()
                              ? box.buttons.first()
                              : box.defaultButton;
    if (const qsizetype i = box.buttons.indexOf(def); i >= 0)
        dialog.setDefaultButton(buttons[i]);
    if (const qsizetype i = box.buttons.indexOf(escapeAnswer(box.buttons)); i >= 0)
        dialog.setEscapeButton(buttons[i]);
    else
        dialog.escapeAnswers = false;
    bool closedItself = false;
    if (box.closeAfterMs > 0) {
        QTimer::singleShot(box.closeAfterMs, &dialog, [&] {
            closedItself = true;
            if (const qsizetype i = box.buttons.indexOf(box.closeWith); i >= 0)
                buttons[i]->click();
            else
                dialog.done(QDialog::Rejected);
        });
    }
    dialog.exec();
    const qsizetype clicked = buttons.indexOf(static_cast<QPushButton*>(dialog.clickedButton()));
    if (clicked < 0 && closedItself)
        return box.closeWith;
    return clicked >= 0 ? box.buttons[clicked] : closeAnswer(box.buttons);
}

QString QtDialogs::inputBox(QWidget* parent, const QString& caption, const QString& prompt,
                            const QString& initial, bool masked) {
    InputDialog dialog(parent);
    dialog.setWindowTitle(caption);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(prompt, &dialog));
    auto* edit = new Edit(&dialog, QStringLiteral("edtInput"), 255);
    edit->setText(initial);
    if (masked)
        edit->setMask(QLatin1Char('#'));
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    edit->setFocus();
    return dialog.exec() == QDialog::Accepted ? edit->text() : QString();
}

} // namespace ui
