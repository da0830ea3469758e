// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

using ui::MsgButton;

namespace {

// One thing the player does to an open box: a key with its modifiers, or
// (Qt::Key_unknown) the close command of the title bar.
struct Step {
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

constexpr Step CloseFromTitleBar{};
constexpr Step Return{Qt::Key_Return};
constexpr Step Escape{Qt::Key_Escape};
constexpr Step key(Qt::Key k) {
    return {k};
}
constexpr Step alt(Qt::Key k) {
    return {k, Qt::AltModifier};
}

// Takes the steps on the box in front, as the window system would deliver
// them: keys to the widget with the focus, the close command to the window.
void take(QDialog& box, const QList<Step>& steps) {
    for (const Step& step : steps) {
        if (!box.isVisible())
            return;
        if (step.key == Qt::Key_unknown) {
            QCloseEvent close;
            QApplication::sendEvent(box.windowHandle(), &close);
        } else {
            QWidget* target = QApplication::focusWidget();
            QTest::keyClick(target && box.isAncestorOf(target) ? target : &box, step.key,
                            step.modifiers);
        }
        QTest::qWait(10);
    }
}

// Opens a box through `open`, runs `act` on it once it is shown and active,
// and gives what `open` returns. A box still open after ten seconds is closed
// and fails the test, so a box that ignores every key cannot hang the suite.
template <class Open> auto withBox(Open open, const std::function<void(QDialog&)>& act) {
    bool acted = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(nullptr, box);
        EXPECT_TRUE(QTest::qWaitForWindowActive(box));
        act(*box);
        acted = true;
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ADD_FAILURE() << "the box is still open";
            box->done(QDialog::Rejected);
        }
    });
    watchdog.start(10000);
    auto result = open();
    EXPECT_TRUE(acted);
    return result;
}

ui::Message boxOf(QList<MsgButton> buttons, MsgButton defaultButton = MsgButton::None) {
    ui::Message box;
    box.kind = ui::MsgKind::Confirm;
    box.text = QStringLiteral("Would you like wire cutters fitted?");
    box.buttons = std::move(buttons);
    box.defaultButton = defaultButton;
    return box;
}

MsgButton answer(const ui::Message& box, const std::function<void(QDialog&)>& act,
                 QWidget* parent = nullptr) {
    ui::QtDialogs dialogs;
    return withBox([&] { return dialogs.message(parent, box); }, act);
}

// The push buttons of a box from left to right.
QList<QPushButton*> buttonsInOrder(QDialog& box) {
    QList<QPushButton*> buttons = box.findChildren<QPushButton*>();
    std::sort(buttons.begin(), buttons.end(), [&](QPushButton* a, QPushButton* b) {
        return a->mapTo(&box, QPoint()).x() < b->mapTo(&box, QPoint()).x();
    });
    return buttons;
}

const QList<MsgButton> OkAlone{MsgButton::Ok};
const QList<MsgButton> YesNo{MsgButton::Yes, MsgButton::No};
const QList<MsgButton> AbortRetry{MsgButton::Abort, MsgButton::Retry};
const QList<MsgButton> OkCancel{MsgButton::Ok, MsgButton::Cancel};
const QList<MsgButton> YesNoCancel{MsgButton::Yes, MsgButton::No, MsgButton::Cancel};

// Test names from the table: each case names itself.
struct CaseName {
    template <class Case> std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

} // namespace

struct AnswerCase {
    const char* name;
    QList<MsgButton> buttons;
    MsgButton defaultButton;
    QList<Step> steps;
    MsgButton answer;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class QtDialogsAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(QtDialogsAnswerTest, TheBoxGivesTheButtonThatTheKeysOrTheTitleBarChoose) {
    // Return presses the default button, each access letter (bare or with
    // Alt) its button; Escape answers Cancel, else No, else a lone OK, and
    // Abort/Retry ignores it; closing gives the Escape answer, or Abort.
    const AnswerCase& c = GetParam();
    const MsgButton got =
        answer(boxOf(c.buttons, c.defaultButton), [&](QDialog& box) { take(box, c.steps); });
    EXPECT_EQ(c.answer, got);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, QtDialogsAnswerTest,
    ::testing::Values(
        AnswerCase{"OkAloneAnswersReturnWithOk", OkAlone, MsgButton::None, {Return}, MsgButton::Ok},
        AnswerCase{"OkAloneAnswersEscapeWithOk", OkAlone, MsgButton::None, {Escape}, MsgButton::Ok},
        AnswerCase{
            "OkAloneClosedAnswersOk", OkAlone, MsgButton::None, {CloseFromTitleBar}, MsgButton::Ok},
        AnswerCase{"YesNoAnswersReturnWithTheFirstButton",
                   YesNo,
                   MsgButton::None,
                   {Return},
                   MsgButton::Yes},
        AnswerCase{
            "YesNoWithDefaultNoAnswersReturnWithNo", YesNo, MsgButton::No, {Return}, MsgButton::No},
        AnswerCase{"YesNoAnswersTheLetterYWithYes",
                   YesNo,
                   MsgButton::None,
                   {key(Qt::Key_Y)},
                   MsgButton::Yes},
        AnswerCase{
            "YesNoAnswersAltYWithYes", YesNo, MsgButton::No, {alt(Qt::Key_Y)}, MsgButton::Yes},
        AnswerCase{"YesNoAnswersTheLetterNWithNo",
                   YesNo,
                   MsgButton::None,
                   {key(Qt::Key_N)},
                   MsgButton::No},
        AnswerCase{
            "YesNoAnswersAltNWithNo", YesNo, MsgButton::None, {alt(Qt::Key_N)}, MsgButton::No},
        AnswerCase{"YesNoAnswersEscapeWithNo", YesNo, MsgButton::None, {Escape}, MsgButton::No},
        AnswerCase{
            "YesNoClosedAnswersNo", YesNo, MsgButton::None, {CloseFromTitleBar}, MsgButton::No},
        AnswerCase{"AbortRetryAnswersReturnWithTheDefaultRetry",
                   AbortRetry,
                   MsgButton::Retry,
                   {Return},
                   MsgButton::Retry},
        AnswerCase{"AbortRetryAnswersTheLetterRWithRetry",
                   AbortRetry,
                   MsgButton::Abort,
                   {key(Qt::Key_R)},
                   MsgButton::Retry},
        AnswerCase{"AbortRetryAnswersAltRWithRetry",
                   AbortRetry,
                   MsgButton::Abort,
                   {alt(Qt::Key_R)},
                   MsgButton::Retry},
        AnswerCase{"AbortRetryAnswersTheLetterAWithAbort",
                   AbortRetry,
                   MsgButton::Retry,
                   {key(Qt::Key_A)},
                   MsgButton::Abort},
        AnswerCase{"AbortRetryAnswersAltAWithAbort",
                   AbortRetry,
                   MsgButton::Retry,
                   {alt(Qt::Key_A)},
                   MsgButton::Abort},
        AnswerCase{"AbortRetryIgnoresEscapeAndStaysOpen",
                   AbortRetry,
                   MsgButton::Retry,
                   {Escape, Escape, Return},
                   MsgButton::Retry},
        AnswerCase{"AbortRetryClosedAnswersAbort",
                   AbortRetry,
                   MsgButton::Retry,
                   {CloseFromTitleBar},
                   MsgButton::Abort},
        AnswerCase{
            "OkCancelAnswersReturnWithOk", OkCancel, MsgButton::None, {Return}, MsgButton::Ok},
        AnswerCase{"OkCancelAnswersEscapeWithCancel",
                   OkCancel,
                   MsgButton::None,
                   {Escape},
                   MsgButton::Cancel},
        AnswerCase{"OkCancelClosedAnswersCancel",
                   OkCancel,
                   MsgButton::None,
                   {CloseFromTitleBar},
                   MsgButton::Cancel},
        AnswerCase{"YesNoCancelAnswersEscapeWithCancel",
                   YesNoCancel,
                   MsgButton::None,
                   {Escape},
                   MsgButton::Cancel},
        AnswerCase{"YesNoCancelClosedAnswersCancel",
                   YesNoCancel,
                   MsgButton::None,
                   {CloseFromTitleBar},
                   MsgButton::Cancel}),
    CaseName());

struct LayoutCase {
    const char* name;
    QList<MsgButton> buttons;
    MsgButton defaultButton;
    QStringList captions; // left to right
    int defaultIndex;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class QtDialogsLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(QtDialogsLayoutTest, TheButtonsStandInTheGivenOrderWithTheirAccessLettersAndOneDefault) {
    // Buttons keep the order the game gives, not the desktop's order of roles;
    // Yes, No, Abort and Retry carry an access letter, OK and Cancel none.
    const LayoutCase& c = GetParam();
    answer(boxOf(c.buttons, c.defaultButton), [&](QDialog& box) {
        const QList<QPushButton*> buttons = buttonsInOrder(box);
        QStringList captions;
        for (QPushButton* b : buttons)
            captions << b->text();
        EXPECT_EQ(c.captions, captions);
        for (qsizetype i = 0; i < buttons.size(); ++i)
            EXPECT_EQ(i == c.defaultIndex, buttons[i]->isDefault()) << captions[i].toStdString();
        buttons[0]->click();
    });
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, QtDialogsLayoutTest,
    ::testing::Values(LayoutCase{"OkAlone", OkAlone, MsgButton::None, {"OK"}, 0},
                      LayoutCase{"WireCutterOffer", YesNo, MsgButton::None, {"&Yes", "&No"}, 0},
                      LayoutCase{"YesNoWithDefaultNo", YesNo, MsgButton::No, {"&Yes", "&No"}, 1},
                      LayoutCase{"YouDied", AbortRetry, MsgButton::Retry, {"&Abort", "&Retry"}, 1},
                      LayoutCase{"OkCancel", OkCancel, MsgButton::None, {"OK", "Cancel"}, 0},
                      LayoutCase{"CancelFirst",
                                 {MsgButton::Cancel, MsgButton::Yes},
                                 MsgButton::Yes,
                                 {"Cancel", "&Yes"},
                                 1}),
    CaseName());

struct SelfClosingCase {
    const char* name;
    MsgButton closeWith;
};

class QtDialogsSelfClosingTest : public ::testing::TestWithParam<SelfClosingCase> {};

TEST_P(QtDialogsSelfClosingTest, ABoxThatClosesItselfShowsAndGivesItsOwnAnswerWithoutAKey) {
    // A replay's "You Died" box stands on the screen for a while, then
    // presses the recorded button (or closes, for a box that was closed)
    // by itself; the keys a player might press meanwhile change nothing.
    const SelfClosingCase& c = GetParam();
    ui::Message box = boxOf(AbortRetry, MsgButton::Retry);
    box.kind = ui::MsgKind::Information;
    box.closeAfterMs = 300;
    box.closeWith = c.closeWith;
    const MsgButton got = answer(box, [&](QDialog& open) {
        EXPECT_TRUE(open.isVisible());
        take(open, {Escape});
        EXPECT_TRUE(open.isVisible()) << "Escape closed a box that ignores it";
    });
    EXPECT_EQ(c.closeWith, got);
}

INSTANTIATE_TEST_SUITE_P(Boxes, QtDialogsSelfClosingTest,
                         ::testing::Values(SelfClosingCase{"Retry", MsgButton::Retry},
                                           SelfClosingCase{"Abort", MsgButton::Abort},
                                           SelfClosingCase{"Closed", MsgButton::None}),
                         CaseName());

// Left and right edge of the dark text pixels inside a button's frame.
std::pair<int, int> inkSpan(const QImage& image) {
    constexpr int frame = 3;
    int left = image.width(), right = -1;
    for (int y = frame; y < image.height() - frame; ++y) {
        for (int x = frame; x < image.width() - frame; ++x) {
            if (qGray(image.pixel(x, y)) < 80) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return {left, right};
}

TEST(QtDialogsTest, TheAccessLetterIsNeverDrawnAsAnAmpersand) {
    // The "&" of a caption marks the letter (underlined at most): the text is
    // drawn as wide as the plain caption, give or take a pixel of centring.
    answer(boxOf({MsgButton::Yes, MsgButton::No, MsgButton::Abort, MsgButton::Retry}),
           [&](QDialog& box) {
               for (QPushButton* b : buttonsInOrder(box)) {
                   const QString caption = b->text();
                   ASSERT_TRUE(caption.startsWith(QLatin1Char('&')));
                   const auto marked = inkSpan(b->grab().toImage());
                   b->setText(caption.mid(1));
                   const auto plain = inkSpan(b->grab().toImage());
                   b->setText(QLatin1Char('&') + caption);
                   const auto literal = inkSpan(b->grab().toImage());
                   b->setText(caption);
                   const int plainWidth = plain.second - plain.first;
                   ASSERT_GT(plainWidth, 0) << caption.toStdString();
                   EXPECT_LE(std::abs(marked.second - marked.first - plainWidth), 2)
                       << caption.toStdString();
                   // The measure sees an ampersand where one is drawn.
                   EXPECT_GT(literal.second - literal.first - plainWidth, 4)
                       << caption.toStdString();
               }
               take(box, {Escape});
           });
}

// Message box or input box, each opened over a parent window.
struct CentringCase {
    const char* name;
    bool inputBox;
};

void PrintTo(const CentringCase& c, std::ostream* os) {
    *os << c.name;
}

class QtDialogsCentringTest : public ::testing::TestWithParam<CentringCase> {};

TEST_P(QtDialogsCentringTest, TheBoxStandsInTheMiddleOfTheScreenAfterTheWindowWasMoved) {
    // Boxes are centred on the screen, not over the window that opened them,
    // wherever the player has dragged that window.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Skarrow"));
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.move(20, 30);
    QTest::qWait(20);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_GT((window.geometry().center() - screen.center()).manhattanLength(), 100);

    const auto check = [&](QDialog& box) {
        const QPoint offset = box.frameGeometry().center() - screen.center();
        EXPECT_LE(std::abs(offset.x()), 1) << box.frameGeometry().x();
        EXPECT_LE(std::abs(offset.y()), 1) << box.frameGeometry().y();
        take(box, {Return});
    };
    ui::QtDialogs dialogs;
    if (GetParam().inputBox) {
        withBox(
            [&] {
                return dialogs.inputBox(&window, QStringLiteral("Confirmation"),
                                        QStringLiteral("Please re-enter your password"), QString(),
                                        true);
            },
            check);
    } else {
        withBox([&] { return dialogs.message(&window, boxOf(AbortRetry, MsgButton::Retry)); },
                check);
    }
}

INSTANTIATE_TEST_SUITE_P(Boxes, QtDialogsCentringTest,
                         ::testing::Values(CentringCase{"YouDied", false},
                                           CentringCase{"Confirmation", true}),
                         CaseName());

struct InputCase {
    const char* name;
    QList<Step> finish;
    QString answer;
};

void PrintTo(const InputCase& c, std::ostream* os) {
    *os << c.name;
}

class QtDialogsInputTest : public ::testing::TestWithParam<InputCase> {};

TEST_P(QtDialogsInputTest, TheInputBoxGivesTheTypedTextOnOkAndNothingOtherwise) {
    // OK is the default (Return) and gives the text typed; Cancel, Escape and
    // closing give the empty text. Typed text shows masked with "#".
    const InputCase& c = GetParam();
    ui::QtDialogs dialogs;
    const QString got = withBox(
        [&] {
            return dialogs.inputBox(nullptr, QStringLiteral("Confirmation"),
                                    QStringLiteral("Please re-enter your password"), QString(),
                                    true);
        },
        [&](QDialog& box) {
            auto* edit = box.findChild<QLineEdit*>(QStringLiteral("edtInput"));
            ASSERT_NE(nullptr, edit);
            EXPECT_EQ(edit, QApplication::focusWidget());
            QTest::keyClicks(edit, QStringLiteral("s3cr"));
            EXPECT_EQ(QStringLiteral("####"), edit->displayText());
            take(box, c.finish);
        });
    EXPECT_EQ(c.answer, got);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, QtDialogsInputTest,
    ::testing::Values(InputCase{"ReturnGivesTheText", {Return}, QStringLiteral("s3cr")},
                      InputCase{"EscapeGivesNothing", {Escape}, QString()},
                      InputCase{"ClosingGivesNothing", {CloseFromTitleBar}, QString()}),
    CaseName());

struct LongTextCase {
    const char* name;
    QString text;
    bool cut;
};

void PrintTo(const LongTextCase& c, std::ostream* os) {
    *os << c.name;
}

class QtDialogsLongTextTest : public ::testing::TestWithParam<LongTextCase> {};

TEST_P(QtDialogsLongTextTest, TheBoxKeepsItsOkButtonOnTheScreenAndReturnClosesIt) {
    // A box shows at most a screenful of its text: a text that would not fit
    // is cut and ends in "…", so the box and its OK button stay on the
    // screen; a text that fits is shown whole.
    const LongTextCase& c = GetParam();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ui::Message box;
    box.kind = ui::MsgKind::Information;
    box.text = c.text;
    QString shown;
    int shownRows = 0;
    const MsgButton pressed = answer(box, [&](QDialog& dialog) {
        EXPECT_GE(dialog.geometry().top(), screen.top());
        EXPECT_LE(dialog.geometry().bottom(), screen.bottom());
        QPushButton* ok = dialog.findChild<QPushButton*>();
        ASSERT_NE(nullptr, ok);
        const QRect onScreen(ok->mapToGlobal(QPoint(0, 0)), ok->size());
        EXPECT_TRUE(screen.contains(onScreen)) << onScreen.y();
        const auto* label = dialog.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        shown = label->text();
        shownRows = label->height() / label->fontMetrics().lineSpacing();
        take(dialog, {Return});
    });
    EXPECT_EQ(MsgButton::Ok, pressed);
    // Rows may break where the text had a blank or where a row is full.
    const auto unbroken = [](QString text) {
        text.remove(QLatin1Char('\r'));
        text.remove(QLatin1Char('\n'));
        text.remove(QLatin1Char(' '));
        return text;
    };
    if (c.cut) {
        ASSERT_TRUE(shown.endsWith(QChar(0x2026)));
        EXPECT_TRUE(unbroken(c.text).startsWith(unbroken(shown.chopped(1))));
        // Most of a screenful, not a line or two.
        EXPECT_GT(shownRows,
                  screen.height() / 2 / QFontMetrics(QApplication::font()).lineSpacing());
    } else {
        EXPECT_EQ(QString(c.text).replace(QLatin1String("\r\n"), QLatin1String("\n")), shown);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, QtDialogsLongTextTest,
    ::testing::Values(
        LongTextCase{"OneMebibyteOnOneLine", QString(1024 * 1024, QLatin1Char('x')), true},
        LongTextCase{"OneMebibyteOfShortLines", QStringLiteral("<p>Saved</p>\r\n").repeated(74899),
                     true},
        LongTextCase{"OneMebibyteOfWords", QStringLiteral("score saved ").repeated(87382), true},
        LongTextCase{"SixtyLongLines",
                     (QString(300, QLatin1Char('w')) + QStringLiteral("\r\n")).repeated(60), true},
        LongTextCase{"AShortPage",
                     QStringLiteral("<html><b>Thanks</b>\r\nRank 12 of 345</html>\r\n"), false}),
    CaseName());
