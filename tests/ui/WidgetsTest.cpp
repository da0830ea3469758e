// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ManualClock.h"
#include "support/ScriptedDialogs.h"
#include "ui/Button.h"
#include "ui/Edit.h"
#include "ui/Errors.h"
#include "ui/Form.h"
#include "ui/Label.h"
#include "ui/Picture.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

QImage twoColour(QColor key, QColor subject) {
    QImage image(4, 4, QImage::Format_RGB888);
    image.fill(key);
    image.setPixelColor(1, 1, subject);
    image.setPixelColor(2, 1, subject);
    return image;
}

QImage render(QWidget& widget) {
    QImage out(widget.size(), QImage::Format_ARGB32);
    out.fill(Qt::blue);
    widget.render(&out, QPoint(), QRegion(), QWidget::DrawChildren);
    return out;
}

} // namespace

TEST(PictureTest, TheBottomLeftColourIsNotDrawn) {
    // Pixels of the bottom-left pixel's colour show what lies behind.
    QWidget host;
    host.resize(4, 4);
    ui::Picture picture(&host, "img", QRect(0, 0, 4, 4));
    picture.setImage(twoColour(Qt::white, Qt::red));
    const QImage out = render(picture);
    EXPECT_EQ(QColor(Qt::blue).rgb(), out.pixel(0, 3));
    EXPECT_EQ(QColor(Qt::red).rgb(), out.pixel(1, 1));
}

TEST(PictureTest, AnOpaquePictureDrawsEveryPixelStretched) {
    // A stretched, non-transparent picture fills the control with its pixels.
    ui::Picture picture(nullptr, "imgBack", QRect(0, 0, 8, 8), true, false);
    QImage image(2, 2, QImage::Format_RGB888);
    image.fill(Qt::green);
    picture.setImage(image);
    const QImage out = render(picture);
    EXPECT_EQ(QColor(Qt::green).rgb(), out.pixel(7, 7));
    EXPECT_EQ(QColor(Qt::green).rgb(), out.pixel(0, 0));
}

TEST(PictureTest, AssignGivesTheTargetTheSourcesPictureAndLaterChangesStayApart) {
    // An assigned copy is the source's picture; replacing the source afterwards
    // leaves the copy as it was.
    ui::Picture source(nullptr, "a", QRect(0, 0, 4, 4));
    ui::Picture target(nullptr, "b", QRect(0, 0, 4, 4));
    source.setImage(twoColour(Qt::black, Qt::yellow));
    target.assign(source);
    EXPECT_TRUE(target.samePicture(source));
    source.setImage(twoColour(Qt::black, Qt::cyan));
    EXPECT_EQ(QColor(Qt::yellow), target.image().pixelColor(1, 1));
}

TEST(PictureTest, ControlsAssignedFromOneBitmapShowItsPictureEachInItsOwnWay) {
    // A bitmap no control shows yet: every control assigned from it holds the
    // same picture, drawn with the control's own transparency; a null
    // image is no picture at all.
    const ui::Bitmap bitmap(twoColour(Qt::white, Qt::red));
    ui::Picture small(nullptr, "img0", QRect(0, 0, 4, 4));
    ui::Picture large(nullptr, "imgBack", QRect(0, 0, 8, 8), false, false);
    small.assign(bitmap);
    large.assign(bitmap);
    EXPECT_TRUE(small.samePicture(bitmap));
    EXPECT_TRUE(small.samePicture(large));
    EXPECT_EQ(QColor(Qt::blue).rgb(), render(small).pixel(0, 3));
    EXPECT_EQ(QColor(Qt::white).rgb(), render(large).pixel(0, 3));
    EXPECT_EQ(QColor(Qt::red).rgb(), render(large).pixel(1, 1));

    EXPECT_TRUE(ui::Bitmap(QImage()).isNull());
    small.assign(ui::Bitmap(QImage()));
    EXPECT_TRUE(small.isEmpty());
    EXPECT_FALSE(large.isEmpty());
}

TEST(EditTest, TheFieldTakesLatin1CharactersUpToItsLength) {
    // Typed characters beyond Latin-1 or beyond the length limit are refused.
    ui::Edit edit(nullptr, "edtUser", 5);
    // keyClicks only knows ASCII; send each character as a typed key.
    for (QChar c : QString::fromUtf8("ab\u20ACé\u4E2Dcdef")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&edit, &press);
    }
    EXPECT_EQ(QString::fromUtf8("abécd"), edit.text());
    EXPECT_EQ(std::string("ab\xE9"
                          "cd"),
              edit.bytes());
}

TEST(LabelTest, ALabelSizesItselfToItsCaptionAndKeepsLineBreaksInIt) {
    // The caption reads back exactly; the label grows with its text.
    ui::Label label(nullptr, "lblGR", QPoint(3, 4), "Get Ready");
    const int oneLine = label.height();
    label.setCaption("Get Ready\r\n(Hold down mouse button)");
    EXPECT_EQ("Get Ready\r\n(Hold down mouse button)", label.caption());
    EXPECT_GT(label.height(), oneLine);
    EXPECT_EQ(QPoint(3, 4), label.pos());
}

namespace {

class RefusingForm : public ui::Form {
public:
    RefusingForm() : ui::Form(ui::Frame::Fixed, "Skarrow", QSize(691, 349), Qt::gray) {}
    int shows = 0;

protected:
    void FormShow() override { ++shows; }
    void FormCloseQuery(bool& canClose) override { canClose = false; }
};

} // namespace

TEST(FormTest, AFormIsCentredRunsItsShowHookAndRefusesToCloseWhenTold) {
    // Centred on first show, the show hook on every show, close refused by the hook.
    RefusingForm form;
    form.show();
    EXPECT_EQ(ui::centredPosition(form.size()), form.pos());
    EXPECT_EQ(QSize(691, 349), form.size());
    EXPECT_EQ("Skarrow", form.windowTitle());
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    form.hide();
    form.show();
    EXPECT_EQ(2, form.shows);
}

TEST(ErrorsTest, AnErrorLeavingAHandlerIsShownWithTheApplicationsTitle) {
    // The uncaught error's text goes into an error box captioned with the title.
    testing_support::ScriptedDialogs dialogs;
    ui::Dialogs::setCurrent(&dialogs);
    dialogs.expectError("Unable to write to /x/scores.ini", "Skarrow");
    ui::Button button(nullptr, "sbG1", QRect(0, 0, 10, 10), "Game 1");
    bool after = false;
    button.onClick([&] {
        throw std::runtime_error("Unable to write to /x/scores.ini");
        after = true;
    });
    button.click();
    EXPECT_FALSE(after);
    EXPECT_TRUE(dialogs.allShown());
    ui::Dialogs::setCurrent(nullptr);
}
