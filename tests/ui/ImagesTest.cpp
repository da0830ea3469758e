// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Images.h"

#include <QBuffer>
#include <QImageWriter>
#include <gtest/gtest.h>

namespace {

// A 640 x 501 JPEG, red on its left half and blue on its right, as the
// photograph is sized.
QByteArray Photograph() {
    QImage image(640, 501, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, x < 320 ? qRgb(220, 20, 20) : qRgb(20, 20, 220));
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(95);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return buffer.data();
}

struct ScaleCase {
    QSize atLeast;
    QSize decoded;
};

class DecodeJpeg : public testing::TestWithParam<ScaleCase> {};

} // namespace

TEST_P(DecodeJpeg, TakesTheSmallestScaleThatIsStillLargeEnough) {
    // libjpeg's 1/2, 1/4 and 1/8 scales, rounded up, never below the size
    // asked for; without a size, the whole picture.
    static const QByteArray jpeg = Photograph();
    const QImage image = ui::decodeJpeg(jpeg, GetParam().atLeast);
    EXPECT_EQ(GetParam().decoded, image.size());
    // Still the same picture: red left, blue right.
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(qRed(image.pixel(image.width() / 4, image.height() / 2)), 180);
    EXPECT_GT(qBlue(image.pixel(image.width() * 3 / 4, image.height() / 2)), 180);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DecodeJpeg,
                         testing::Values(ScaleCase{QSize(), QSize(640, 501)},
                                         ScaleCase{QSize(225, 113), QSize(320, 251)},
                                         ScaleCase{QSize(320, 251), QSize(320, 251)},
                                         ScaleCase{QSize(321, 10), QSize(640, 501)},
                                         ScaleCase{QSize(150, 120), QSize(160, 126)},
                                         ScaleCase{QSize(80, 63), QSize(80, 63)},
                                         ScaleCase{QSize(1, 1), QSize(80, 63)},
                                         ScaleCase{QSize(800, 600), QSize(640, 501)}));

TEST(DecodeJpeg, GivesANullImageForDataThatIsNoJpeg) {
    // A broken file leaves the control empty rather than ending the game.
    EXPECT_TRUE(ui::decodeJpeg(QByteArray("not a jpeg at all"), QSize(10, 10)).isNull());
    EXPECT_TRUE(ui::decodeJpeg(Photograph().left(200)).isNull());
}
