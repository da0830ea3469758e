// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Fonts.h"
#include "ui/Label.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <vector>

namespace {

const QColor Grey(128, 128, 128);

// A grey window holding the label under test and, beside it, a QLabel set up
// the same way; each is rendered onto its own copy of the grey.
class Host {
public:
    Host() {
        window_.resize(400, 120);
        QPalette pal = window_.palette();
        pal.setColor(QPalette::Window, Grey);
        window_.setPalette(pal);
        window_.setAutoFillBackground(true);
    }
    QWidget* widget() { return &window_; }

private:
    QWidget window_;
};

QImage onGrey(QWidget& label) {
    QImage out(label.size(), QImage::Format_ARGB32);
    out.fill(Grey);
    label.render(&out, QPoint(), QRegion(), QWidget::DrawChildren);
    return out;
}

// What a Label draws is what a plain-text QLabel with the same text, font,
// colour, alignment and size draws.
QLabel* reference(QWidget* parent, const ui::Label& label) {
    auto* ref = new QLabel(parent);
    ref->setTextFormat(Qt::PlainText);
    ref->setPalette(label.palette());
    ref->setFont(label.font());
    ref->setAlignment(label.alignment());
    ref->setText(label.text());
    ref->adjustSize();
    return ref;
}

struct Case {
    const char* caption;
    QFont font;
    QColor color;
    Qt::Alignment alignment;
};

QFont courier() {
    QFont font(QStringLiteral("Courier New"));
    font.setPixelSize(21);
    font.setBold(true);
    return font;
}

std::vector<Case> cases() {
    const QColor lime(0, 255, 0);
    const Qt::Alignment usual = Qt::AlignLeft | Qt::AlignVCenter;
    return {
        {"Score: 0", ui::defaultFont(), lime, usual},
        {"Best Ever: 21474836", ui::defaultFont(), lime, usual},
        {"Soldiers Saved : 7.5", ui::defaultFont(), lime, usual},
        {"Wire Cutters: Resetting", ui::defaultFont(true), QColor(128, 0, 0), usual},
        {"Get Ready\r\n(Hold down mouse button)", courier(), Qt::blue, Qt::AlignHCenter},
        {"NB: You must have an open internet\r\nconnection to submit high scores",
         ui::defaultFont(), Qt::red, usual},
        {"Tab\tand \rcarriage return", ui::defaultFont(), Qt::yellow, usual},
        {"Right", ui::defaultFont(), Qt::white, Qt::AlignRight | Qt::AlignBottom},
    };
}

} // namespace

TEST(LabelPaintTest, ALabelIsSizedAndDrawnPixelForPixelAsAPlainQLabel) {
    // Laying the caption out once must not change the label's size or a pixel of its text.
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.caption);
        Host host;
        ui::Label label(host.widget(), "lbl", QPoint(4, 4), "x", c.color);
        label.setFont(c.font);
        label.setAlignment(c.alignment);
        label.setCaption(QString::fromLatin1(c.caption));
        QLabel* ref = reference(host.widget(), label);
        EXPECT_EQ(ref->size(), label.size());
        EXPECT_EQ(onGrey(*ref), onGrey(label));
    }
}

TEST(LabelPaintTest, ANewCaptionOrFontIsLaidOutAgain) {
    // A caption or font set after the label has painted shows, and sizes the label.
    Host host;
    ui::Label label(host.widget(), "lblScore", QPoint(0, 0), "Score: 0", Qt::green);
    label.setFont(ui::defaultFont());
    onGrey(label);
    label.setCaption("Score: 1230");
    QLabel* ref = reference(host.widget(), label);
    EXPECT_EQ(ref->size(), label.size());
    EXPECT_EQ(onGrey(*ref), onGrey(label));

    // The pattern of a caption set before its font, sized afterwards.
    label.setFont(courier());
    label.adjustSize();
    QLabel* big = reference(host.widget(), label);
    EXPECT_EQ(big->size(), label.size());
    EXPECT_EQ(onGrey(*big), onGrey(label));
}

TEST(LabelPaintTest, ALabelTooSmallForItsTextIsCutAsAQLabelIs) {
    // Shrunk below its text, the label shows the same part of it as a QLabel.
    const std::vector<QSize> sizes = {{30, 8}, {200, 14}, {12, 40}, {60, 16}};
    for (const QSize size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        Host host;
        ui::Label label(host.widget(), "lblGR", QPoint(0, 0), "", Qt::blue);
        label.setFont(courier());
        label.setCaption("Get Ready\r\n(Hold down mouse button)");
        for (const Qt::Alignment align :
             {Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter), Qt::Alignment(Qt::AlignHCenter)}) {
            label.setAlignment(align);
            label.resize(size);
            QLabel* ref = reference(host.widget(), label);
            ref->resize(size);
            EXPECT_EQ(onGrey(*ref), onGrey(label));
        }
    }
}
