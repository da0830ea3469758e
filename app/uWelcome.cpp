// SPDX-License-Identifier: GPL-3.0-or-later
#include "uWelcome.h"

#include "assets/Art.h"
#include "store/Codecs.h"
#include "store/Password.h"
#include "store/StoreConstants.h"
#include "ui/Dialogs.h"
#include "ui/Images.h"
#include "ui/Paths.h"

#include <QApplication>
#include <stdexcept>

// Runs the sign-in form from which the other windows are reached. A game or submit button calls
// signIn, which checks the two fields against the score file, lets a game button create a missing
// account, and then has leaveFor hide this form and show the window its source returns. The fields
// keep their text afterwards and act as the session that other windows read. leadTo must have been
// called before such a click succeeds, since calling an empty std::function throws.
TfmWelcome* fmWelcome = nullptr;

namespace {

const QString Tips1 = QStringLiteral(
    "Tips for Game 1:\r\n\r\n  -  The game is fairly simple. Don't concentrate too hard\r\n\r\n"
    "            -- The Beta Team");
const QString Tips2 = QStringLiteral(
    "Tips for Game 2:\r\n\r\n  -  Do not concentrate on the soldiers, concentrate on staying "
    "alive\r\n  -  If you are using the wire cutters, activate them immediately, as they are "
    "only used when you need them\r\n\r\n            -- The Beta Team");
const QString Credits = QStringLiteral("Credits:\r\n\r\nDevelopment: Tamsin Okafor\r\n"
                                       "Graphics: Lars Vendelbo\r\n\r\n"
                                       "Beta Testing: Priya Castellane");

const QString EnterBoth = QStringLiteral("Please enter a UserName and Password");
const QString LoginFailed = QStringLiteral("Login Failed");
// The limits in these two texts repeat the tests in signIn; change them together.
const QString Game1Lengths = QStringLiteral("Usernames must be 3 or more characters long\r\n\r\n"
                                            "Passwords must be between 3 and 5 characters long");
const QString Game2Length = QStringLiteral("Password must be 3 to 5 characters long");
const QString NoAccount =
    QStringLiteral("That user account does not appear to exist on this computer.\r\n"
                   "Please play the game before attempting to submit a score.");
// What reading "Pass" gives for a user name without an account.
constexpr const char* Vacant = "vacant";

ui::LogoArt loadLogoArt() {
    ui::LogoArt art;
    // Drawn at 225 x 113: half the photograph's size is plenty to scale from.
    art.back =
        ui::Bitmap(ui::loadPicture(QString::fromLatin1(skarrow::art::Back), QSize(225, 113)));
    art.logo = ui::Bitmap(ui::loadPicture(QString::fromLatin1(skarrow::art::Logo)));
    // The loop runs to the size of art.craftFrames, so the path table must have at least as many
    // entries, four today.
    for (std::size_t n = 0; n < art.craftFrames.size(); ++n)
        art.craftFrames[n] =
            ui::Bitmap(ui::loadPicture(QString::fromLatin1(skarrow::art::CraftFrames[n])));
    return art;
}

ui::Edit* makeField(QWidget* parent, const char* name, int top, int maxLength) {
    auto* edit = new ui::Edit(parent, QString::fromLatin1(name), maxLength);
    edit->setGeometry(32, top, 161, 21);
    edit->setRedOnWhite();
    return edit;
}

// A legacy text, or a hash with costs other than today's, is replaced while
// the typed password is at hand. The sign-in goes on if the file cannot be
// written: the stored form still matches next time.
void rehashIfDue(store::ScoreFile& scores, const std::string& user, const std::string& stored,
                 const std::string& typed) {
    // Without this test every successful sign-in would write to the score file.
    if (!store::PasswordNeedsRehash(stored))
        return;
    try {
        // The typed text may be hashed only because signIn has just matched it against the stored
        // form; a wrong one here would lock the user out.
        scores.WriteString(user, "Pass", store::HashPassword(typed));
    } catch (const std::runtime_error&) {
    }
}

} // namespace

TfmWelcome::TfmWelcome()
    : ui::Form(ui::Frame::None, QStringLiteral("Ready Room"), QSize(225, 409), Qt::black) {
    setObjectName(QStringLiteral("fmWelcome"));
    // The level craft shows until the first logo tick.
    header = new ui::LogoHeader(this, loadLogoArt(), ui::LogoStart::Shown);
    lblUser = new ui::Label(this, QStringLiteral("lblUser"), QPoint(40, 128),
                            QStringLiteral("Username:"));
    lblPass = new ui::Label(this, QStringLiteral("lblPass"), QPoint(40, 176),
                            QStringLiteral("Password:"));
    sbG1 = new ui::Button(this, QStringLiteral("sbG1"), QRect(8, 224, 105, 49),
                          QStringLiteral("Game 1"));
    sbG2 = new ui::Button(this, QStringLiteral("sbG2"), QRect(112, 224, 105, 49),
                          QStringLiteral("Game 2"));
    sbTips1 = new ui::Button(this, QStringLiteral("sbTips1"), QRect(8, 272, 105, 25),
                             QStringLiteral("Tips"));
    sbTips2 = new ui::Button(this, QStringLiteral("sbTips2"), QRect(112, 272, 105, 25),
                             QStringLiteral("Tips"));
    sbSubmit = new ui::Button(this, QStringLiteral("sbSubmit"), QRect(64, 304, 97, 33),
                              QStringLiteral("Submit Scores"));
    sbCredits = new ui::Button(this, QStringLiteral("sbCredits"), QRect(8, 344, 209, 17),
                               QStringLiteral("Credits"));
    sbClose = new ui::Button(this, QStringLiteral("sbClose"), QRect(8, 376, 209, 25),
                             QStringLiteral("Close"));
    edtUser = makeField(this, "edtUser", 144, 20);
    // The field's limit of 5 is also the upper bound signIn sets for a new password.
    edtPass = makeField(this, "edtPass", 192, 5);
    edtPass->setMask(QLatin1Char('#'));
    setTabOrder(edtUser, edtPass);
    edtUser->setFocus();

    sbG1->onClick([this] { sbG1Click(); });
    sbG2->onClick([this] { sbG2Click(); });
    sbSubmit->onClick([this] { sbSubmitClick(); });
    sbTips1->onClick([this] { sbTips1Click(); });
    sbTips2->onClick([this] { sbTips2Click(); });
    sbCredits->onClick([this] { sbCreditsClick(); });
    sbClose->onClick([this] { sbCloseClick(); });
    // Comes after the buttons are built because it changes two captions, and before any click
    // because signIn uses scoreFile without testing it.
    FormCreate();
}

void TfmWelcome::FormCreate() {
    sbG1->setCaption(QStringLiteral("Game 1\r\n- Avoid the blocks"));
    sbG2->setCaption(QStringLiteral("Game 2\r\n- Avoid the blocks\r\n- Collect the soldiers"));
    // Only remembers the path: a missing or read-only file does not stop start-up.
    scoreFile = std::make_unique<store::ScoreFile>(ui::scoresFile());
}

// Only stores the sources; no window is built until leaveFor calls one.
void TfmWelcome::leadTo(WindowSource game1Window, WindowSource game2Window, WindowSource submit) {
    game1 = std::move(game1Window);
    game2 = std::move(game2Window);
    submitWindow = std::move(submit);
}

void TfmWelcome::FormShow() {
    // Counterpart of leaveFor, which stops this timer as the form is hidden.
    header->tmrLogo.setEnabled(true);
}

void TfmWelcome::leaveFor(QWidget* window) {
    hide();
    window->show();
    header->tmrLogo.setEnabled(false);
}

// The user name is kept in either case, so after a wrong password only the password has to be
// typed again.
void TfmWelcome::refuse(const QString& message, bool clearPassword) {
    ui::messageBox(this, ui::MsgKind::Error, message);
    if (clearPassword) {
        edtPass->clear();
        edtUser->setFocus();
    }
}

// The stored text decides between three paths: a match leaves at once, a different password is
// refused, and Vacant goes on to create an account.
void TfmWelcome::signIn(Button button) {
    // Each step reads the fields afresh and the first refusal ends the click.
    if (edtUser->bytes().empty() || edtPass->bytes().empty()) {
        refuse(EnterBoth, false);
        return;
    }
    const std::string stored = scoreFile->ReadString(edtUser->bytes(), "Pass", Vacant);
    if (store::PasswordMatches(stored, edtPass->bytes())) {
        // The stored form is brought up to date before leaving, while the typed password is known
        // to be right.
        rehashIfDue(*scoreFile, edtUser->bytes(), stored, edtPass->bytes());
        leaveFor(button);
        return;
    }
    // Some other text is stored, so the account exists and the password is wrong; going on would
    // overwrite it.
    if (stored != Vacant) {
        refuse(LoginFailed, true);
        return;
    }
    // Length is tested for new accounts only, so an existing one signs in whatever its length.
    // "ab" is refused below, "abc" to "abcde" pass.
    const std::size_t passLength = edtPass->bytes().size();
    const bool passLengthBad = passLength < 3 || passLength > 5;
    switch (button) {
    case Button::Submit:
        // Submitting never creates an account, so beyond the switch only the two game buttons
        // remain.
        refuse(NoAccount, false);
        return;
    case Button::Game1:
        // A two-letter name with the password "abc" is turned away here, though the Game 2 button
        // would take it.
        if (passLengthBad || edtUser->bytes().size() < 3) {
            refuse(Game1Lengths, true);
            return;
        }
        break;
    case Button::Game2:
        // Game 2 does not test the user name's length.
        if (passLengthBad) {
            refuse(Game2Length, true);
            return;
        }
        break;
    }
    const QString again = ui::Dialogs::current().inputBox(
        this, QStringLiteral("Confirmation"), QStringLiteral("Please re-enter your password"),
        QString(), true);
    // An empty answer cannot match, because an empty password was refused at the top. Nothing has
    // been written yet, so a mismatch leaves no account behind.
    if (again.toLatin1().toStdString() != edtPass->bytes()) {
        refuse(LoginFailed, true);
        return;
    }
    // Three writes, each stored at once; a failure ends the click with the
    // earlier writes kept.
    scoreFile->WriteString(edtUser->bytes(), "Pass", store::HashPassword(edtPass->bytes()));
    scoreFile->WriteString(edtUser->bytes(), "Score1",
                           store::SeedScore(edtUser->bytes(), store::Score1Seed));
    scoreFile->WriteString(edtUser->bytes(), "Score2",
                           store::SeedScore(edtUser->bytes(), store::Score2Seed));
    // Reached only when none of the three writes has thrown, so the game opens on a complete
    // account.
    leaveFor(button);
}

void TfmWelcome::leaveFor(Button button) {
    // A reference avoids copying the std::function. Anything but the two games means Submit.
    const WindowSource& window = button == Button::Game1   ? game1
                                 : button == Button::Game2 ? game2
                                                           : submitWindow;
    // The source runs before the other overload hides this form, so if building a window throws,
    // the Ready Room is still on screen.
    leaveFor(window());
}

void TfmWelcome::sbG1Click() {
    signIn(Button::Game1);
}
void TfmWelcome::sbG2Click() {
    signIn(Button::Game2);
}
void TfmWelcome::sbSubmitClick() {
    signIn(Button::Submit);
}

void TfmWelcome::sbTips1Click() {
    ui::messageBox(this, ui::MsgKind::Information, Tips1);
}
void TfmWelcome::sbTips2Click() {
    ui::messageBox(this, ui::MsgKind::Information, Tips2);
}
void TfmWelcome::sbCreditsClick() {
    ui::messageBox(this, ui::MsgKind::Information, Credits);
}

void TfmWelcome::sbCloseClick() {
    // Ends the event loop that main runs; the windows themselves are destroyed afterwards, when
    // main's StartUp object goes.
    QApplication::quit();
}

// Read from the field at each call, not saved at sign-in, so the answer follows whatever the field
// holds now.
std::string TfmWelcome::userName() const {
    return edtUser->bytes();
}
std::string TfmWelcome::password() const {
    return edtPass->bytes();
}
store::ScoreFile& TfmWelcome::scores() {
    // The reference stays valid as long as this form, which owns the file object from its
    // constructor on.
    return *scoreFile;
}

void TfmWelcome::showReadyRoom() {
    // The fields are left as they were, so the same player can pick another button without typing
    // again.
    show();
}
