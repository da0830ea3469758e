#include "Dialogs.h"

#include "Edit.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

namespace {

Dialogs* currentDialogs = nullptr;

QString labelOf(MsgButton button) {
    switch (button) {
    case MsgButton::Ok:
        return QStringLiteral("OK");
    case MsgButton::Cancel:
        return QStringLiteral("Cancel");
    case MsgButton::Abort:
        return QStringLiteral("Abort");
    case MsgButton::Retry:
        return QStringLiteral("Retry");
    case MsgButton::Yes:
        return QStringLiteral("Yes");
    case MsgButton::No:
        return QStringLiteral("No");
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

// Without OK or Cancel no button answers Escape ("You Died" must not be
// dismissed by a stray key), while closing the box from its title bar still
// ends it with no button pressed.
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
};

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
    // One role for all, so the buttons stand in the order given rather than
    // in the desktop's order of roles.
    QList<QPushButton*> buttons;
    for (MsgButton b : box.buttons)
        buttons.append(dialog.addButton(labelOf(b), QMessageBox::ActionRole));
    const MsgButton def = box.defaultButton == MsgButton::None && !box.buttons.isEmpty()
                              ? box.buttons.first()
                              : box.defaultButton;
    if (const qsizetype i = box.buttons.indexOf(def); i >= 0)
        dialog.setDefaultButton(buttons[i]);
    qsizetype escape = box.buttons.indexOf(MsgButton::Cancel);
    if (escape < 0)
        escape = box.buttons.indexOf(MsgButton::Ok);
    if (escape >= 0)
        dialog.setEscapeButton(buttons[escape]);
    else
        dialog.escapeAnswers = false;
    dialog.exec();
    const qsizetype clicked = buttons.indexOf(static_cast<QPushButton*>(dialog.clickedButton()));
    return clicked >= 0 ? box.buttons[clicked] : MsgButton::None;
}

QString QtDialogs::inputBox(QWidget* parent, const QString& caption, const QString& prompt,
                            const QString& initial, bool masked) {
    QDialog dialog(parent);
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
