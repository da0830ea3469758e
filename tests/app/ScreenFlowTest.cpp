// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StartUp.h"
#include "app/uWelcome.h"
#include "game1/uSkar.h"
#include "game2/uSkar2.h"
#include "submit/uSubmit.h"
#include "support/AppFixture.h"
#include "support/WindowAccess.h"

#include <QApplication>
#include <QCloseEvent>

using testing_support::AppFixture;
using testing_support::readyRoom;
using testing_support::submitWindow;

namespace {

using Names = std::vector<std::string>;

// The craft frames the logo turns through, which Game 1's img0 ... img3 share.
const ui::Bitmap& craftFrame(int n) {
    return fmWelcome->craftFrames()[n];
}

} // namespace

class ScreenFlowTest : public AppFixture {
protected:
    ScreenFlowTest() {
        random.setFallback(0);
        fmWelcome->show();
    }

    // Signs in an existing account through Submit Scores.
    void openSubmit() {
        typeUser("Pilot");
        typePass("abc");
        fmWelcome->scores().WriteString("Pilot", "Pass", store::EncodePassword("abc"));
        readyRoom().sbSubmit()->click();
    }

    // Game 2 opens with the offer of wire cutters; the player says No.
    void expectCuttersDeclined() {
        testing_support::ExpectedBox offer;
        offer.kind = ui::MsgKind::Confirm;
        offer.anyText = true;
        offer.buttons = {ui::MsgButton::Yes, ui::MsgButton::No};
        offer.answer = ui::MsgButton::No;
        dialogs.expect(offer);
    }
};

TEST_F(ScreenFlowTest, TheReadyRoomAloneIsShownAtStartUpWithItsLayout) {
    // Start-up shows only the main window, borderless, at its fixed size.
    EXPECT_EQ(Names{"fmWelcome"}, visibleWindows());
    EXPECT_EQ(QSize(225, 409), fmWelcome->size());
    EXPECT_EQ("Ready Room", fmWelcome->windowTitle());
    EXPECT_TRUE(fmWelcome->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ("Game 1\r\n- Avoid the blocks", readyRoom().sbG1()->caption());
    EXPECT_EQ("Game 2\r\n- Avoid the blocks\r\n- Collect the soldiers",
              readyRoom().sbG2()->caption());
    EXPECT_EQ(20, readyRoom().edtUser()->maxLength());
    EXPECT_EQ(5, readyRoom().edtPass()->maxLength());
    EXPECT_EQ(QLineEdit::Password, readyRoom().edtPass()->echoMode());
    EXPECT_EQ(readyRoom().edtUser(), fmWelcome->focusWidget());
    // The other windows are built when the player first leaves for them.
    EXPECT_EQ(nullptr, fmSkar);
    EXPECT_EQ(nullptr, fmSkar2);
    EXPECT_EQ(nullptr, fmSubmit);
    EXPECT_EQ(QSize(691, 349), windows->game1().size());
    EXPECT_EQ(QSize(225, 275), windows->submit().size());
    EXPECT_EQ("NB: You must have an open internet\r\nconnection to submit high scores",
              submitWindow().lblNB()->caption());
}

TEST_F(ScreenFlowTest, TheLogoShowsTheLevelCraftBeforeAnyOtherWindowIsBuilt) {
    // Until the first tick, whichever window comes later.
    EXPECT_TRUE(readyRoom().imgLogoH()->samePicture(craftFrame(0)));
    EXPECT_FALSE(readyRoom().imgLogoH()->image().isNull());
}

TEST_F(ScreenFlowTest, TheSubmitWindowsLogoWaitsUntilItIsShownAndTicks) {
    // Built but not shown, the Submit window shows no craft and its timer is
    // off; shown, the craft comes with the first tick, as img1.
    const testing_support::SubmitAccess submit(windows->submit());
    EXPECT_FALSE(submit.tmrLogo().enabled());
    clock.advance(300);
    EXPECT_TRUE(submit.imgLogoH()->isEmpty());
    EXPECT_EQ(0u, submit.logoFrame());
    openSubmit();
    EXPECT_TRUE(submit.tmrLogo().enabled());
    EXPECT_TRUE(submit.imgLogoH()->isEmpty());
    clock.advance(100);
    EXPECT_TRUE(submit.imgLogoH()->samePicture(craftFrame(1)));
}

// Which window the player opens first: the picture sharing must come out the same.
class PictureSharingTest : public ScreenFlowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PictureSharingTest, BothGameWindowsShareGame1sCraftPictures) {
    // Each target holds its Game 1 source's picture; the first falling frame
    // and both crafts are img0; the rotor frames are the logo's.
    if (GetParam())
        windows->game2();
    TfmSkar& game1 = windows->game1();
    TfmSkar2& game2 = windows->game2();
    // What a picture control of a game window shows: the decoded picture its
    // art id stands for in that window.
    const auto shown = [](const game::CaveView& view, const std::string& name) {
        return view.art()[static_cast<int>(view.core().picture(name)->art())];
    };
    for (int n = 0; n < 4; ++n)
        EXPECT_TRUE(shown(game1, "img" + std::to_string(n)).sameAs(craftFrame(n)));
    EXPECT_TRUE(shown(game1, "imgSkar").sameAs(craftFrame(0)));
    EXPECT_TRUE(shown(game1, "imgD0").sameAs(craftFrame(0)));
    EXPECT_TRUE(shown(game2, "imgSkar").sameAs(craftFrame(0)));
    EXPECT_TRUE(shown(game2, "imgD0").sameAs(craftFrame(0)));
    for (const char* name : {"img0", "img1", "img2", "img3", "imgB0", "imgB1", "imgB2", "imgB3",
                             "imgD", "imgD1", "imgD2", "imgD3"}) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(shown(game1, name).isNull());
        EXPECT_TRUE(shown(game2, name).sameAs(shown(game1, name)));
    }
    EXPECT_TRUE(readyRoom().imgLogoH()->samePicture(craftFrame(0)));
    EXPECT_TRUE(testing_support::SubmitAccess(windows->submit()).imgLogoH()->isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Game2First, PictureSharingTest, ::testing::Bool());

TEST_F(ScreenFlowTest, TheLogoTurnsOneFrameATickAndGoesOnAfterARoundTrip) {
    // img1 on the first tick, img0 after img3; the counter survives leaving.
    const int expected[] = {1, 2, 3, 0, 1};
    for (int frame : expected) {
        clock.advance(100);
        EXPECT_TRUE(readyRoom().imgLogoH()->samePicture(craftFrame(frame))) << frame;
    }
    openSubmit();
    EXPECT_EQ(Names{"fmSubmit"}, visibleWindows());
    EXPECT_FALSE(readyRoom().tmrLogo().enabled());
    clock.advance(100);
    EXPECT_TRUE(submitWindow().imgLogoH()->samePicture(craftFrame(1)));
    EXPECT_TRUE(readyRoom().imgLogoH()->samePicture(craftFrame(1)));
    submitWindow().sbClose()->click();
    EXPECT_EQ(Names{"fmWelcome"}, visibleWindows());
    clock.advance(100);
    EXPECT_TRUE(readyRoom().imgLogoH()->samePicture(craftFrame(2)));
    EXPECT_EQ("Pilot", readyRoom().edtUser()->bytes());
    EXPECT_EQ("abc", readyRoom().edtPass()->bytes());
}

// Game 1 or Game 2, opened twice from the Ready Room.
class SecondVisitTest : public ScreenFlowTest, public ::testing::WithParamInterface<int> {
protected:
    void open() {
        if (GetParam() == 2) {
            expectCuttersDeclined();
        }
        (GetParam() == 1 ? readyRoom().sbG1() : readyRoom().sbG2())->click();
    }
    QWidget* gameWindow() const {
        return GetParam() == 1 ? static_cast<QWidget*>(fmSkar) : static_cast<QWidget*>(fmSkar2);
    }
};

TEST_P(SecondVisitTest, AGameWindowOpenedAgainIsTheSameWindowInTheSamePlaceAndLook) {
    // Built on the first visit and kept: the second visit finds the window
    // where it was, drawn as it was at the start of the first run.
    fmWelcome->scores().WriteString("Pilot", "Pass", store::EncodePassword("abc"));
    typeUser("Pilot");
    typePass("abc");
    open();
    QWidget* window = gameWindow();
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(window->isVisible());
    const QPoint place = window->pos();
    const QImage look = window->grab().toImage();
    window->hide();
    fmWelcome->show();
    open();
    EXPECT_EQ(window, gameWindow());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(place, window->pos());
    EXPECT_TRUE(look == window->grab().toImage());
}

INSTANTIATE_TEST_SUITE_P(Game, SecondVisitTest, ::testing::Values(1, 2));

TEST_F(ScreenFlowTest, TheSubmitWindowKeepsTheTypedNameBetweenVisits) {
    // The window is built once; leaving it loses nothing typed into it.
    openSubmit();
    TfmSubmit* first = fmSubmit;
    submitWindow().edtName()->setBytes("Ada Byron");
    submitWindow().sbClose()->click();
    readyRoom().sbSubmit()->click();
    EXPECT_EQ(first, fmSubmit);
    EXPECT_EQ(Names{"fmSubmit"}, visibleWindows());
    EXPECT_EQ("Ada Byron", submitWindow().edtName()->bytes());
}

TEST_F(ScreenFlowTest, GameWindowsRefuseEveryRequestToClose) {
    // A close request leaves a game window open.
    expectCuttersDeclined();
    for (QWidget* window :
         {static_cast<QWidget*>(&windows->game1()), static_cast<QWidget*>(&windows->game2())}) {
        window->show();
        EXPECT_FALSE(window->close());
        EXPECT_TRUE(window->isVisible());
        window->hide();
    }
}

TEST_F(ScreenFlowTest, ClosingTheSubmitWindowGoesBackToTheReadyRoom) {
    // The window manager's close command acts as the Close button, so the
    // game never ends up without a visible window.
    openSubmit();
    ASSERT_EQ(Names{"fmSubmit"}, visibleWindows());
    EXPECT_FALSE(fmSubmit->close());
    EXPECT_EQ(Names{"fmWelcome"}, visibleWindows());
    EXPECT_EQ("Pilot", readyRoom().edtUser()->bytes());
}

TEST_F(ScreenFlowTest, TipsAndCreditsShowTheirInformationBoxes) {
    // The boxes' texts exactly; the Ready Room stays.
    dialogs.expectInformation(
        "Tips for Game 1:\r\n\r\n  -  The game is fairly simple. Don't concentrate too hard"
        "\r\n\r\n            -- The Beta Team");
    readyRoom().sbTips1()->click();
    dialogs.expectInformation(
        "Tips for Game 2:\r\n\r\n  -  Do not concentrate on the soldiers, concentrate on "
        "staying alive\r\n  -  If you are using the wire cutters, activate them immediately, "
        "as they are only used when you need them\r\n\r\n            -- The Beta Team");
    readyRoom().sbTips2()->click();
    EXPECT_TRUE(dialogs.allShown());
    testing_support::ExpectedBox credits;
    credits.anyText = true;
    dialogs.expect(credits);
    readyRoom().sbCredits()->click();
    ASSERT_EQ(3u, dialogs.shown().size());
    const QStringList lines = dialogs.shown()
                                  .back()
                                  .mid(QStringLiteral("Information: ").size())
                                  .split(QStringLiteral("\r\n"));
    ASSERT_EQ(6, lines.size());
    EXPECT_EQ("Credits:", lines[0]);
    EXPECT_EQ("", lines[1]);
    EXPECT_TRUE(lines[2].startsWith("Development: ") && lines[2].size() > 13);
    EXPECT_TRUE(lines[3].startsWith("Graphics: ") && lines[3].size() > 10);
    EXPECT_EQ("", lines[4]);
    EXPECT_TRUE(lines[5].startsWith("Beta Testing: ") && lines[5].size() > 14);
    EXPECT_EQ(Names{"fmWelcome"}, visibleWindows());
}
