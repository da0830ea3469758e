#include "Dialogs.h"

#include "Edit.h"
#include "Form.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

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

// A box without an Escape answer swallows Escape and, closed from its title
// bar, ends with no button pressed (message() maps that to closeAnswer).
class MessageBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    bool escapeAnswers = true;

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
        centreOnScreen(*this, event);
    }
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
    MessageBox dialog(iconOf(box.kind), captionOf(box), text, QMessageBox::NoButton, parent);
    dialog.setTextFormat(Qt::PlainText);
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
    dialog.exec();
    const qsizetype clicked = buttons.indexOf(static_cast<QPushButton*>(dialog.clickedButton()));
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
