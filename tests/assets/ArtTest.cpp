// SPDX-License-Identifier: GPL-3.0-or-later
#include "assets/Art.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <csetjmp>
#include <cstdint>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace skarrow;

constexpr QRgb Black = 0xff000000;
constexpr QRgb White = 0xffffffff;

struct Picture {
    const char* path;
    int width;
    int height;
    int bitCount;
    QRgb key;
};

std::ostream& operator<<(std::ostream& os, const Picture& p) {
    return os << p.path;
}

constexpr Picture Pictures[] = {
    {art::Logo, 75, 97, 24, Black},   {art::Img0, 128, 64, 24, Black},
    {art::Img1, 128, 64, 24, Black},  {art::Img2, 128, 64, 24, Black},
    {art::Img3, 128, 64, 24, Black},  {art::ImgD1, 128, 65, 24, White},
    {art::ImgD2, 128, 64, 24, White}, {art::ImgD3, 129, 64, 24, White},
    {art::ImgB0, 54, 59, 24, White},  {art::ImgB1, 54, 59, 24, White},
    {art::ImgB2, 54, 59, 24, White},  {art::ImgB3, 54, 59, 24, White},
    {art::ImgD, 126, 44, 24, White},  {art::Base, 150, 40, 24, White},
    {art::Lad, 31, 62, 8, Black},     {art::S, 48, 89, 24, White},
    {art::SC, 48, 85, 24, White},
};

QByteArray resource(const char* path) {
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::uint32_t le32(const QByteArray& b, int at) {
    return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8 |
           static_cast<std::uint8_t>(b[at + 2]) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}
int le16(const QByteArray& b, int at) {
    return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8;
}
QRgb bgrAt(const QByteArray& b, int at) {
    return qRgb(static_cast<std::uint8_t>(b[at + 2]), static_cast<std::uint8_t>(b[at + 1]),
                static_cast<std::uint8_t>(b[at]));
}

// What the file header says, read from the bytes without any image decoder.
struct BmpFacts {
    int width = 0;
    int height = 0; // negative for a top-down file
    int bitCount = 0;
    int compression = -1;
    QRgb bottomLeft = 0;
};

BmpFacts readBmp(const QByteArray& b) {
    BmpFacts f;
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return f;
    const int pixels = static_cast<int>(le32(b, 10));
    const int infoSize = static_cast<int>(le32(b, 14));
    f.width = static_cast<int>(le32(b, 18));
    f.height = static_cast<std::int32_t>(le32(b, 22));
    f.bitCount = le16(b, 28);
    f.compression = static_cast<int>(le32(b, 30));
    const int rowBytes = (f.width * f.bitCount + 31) / 32 * 4;
    // Rows run bottom-up unless the height is negative.
    const int bottomRow = pixels + (f.height < 0 ? (-f.height - 1) * rowBytes : 0);
    if (bottomRow + 3 > b.size())
        return f;
    if (f.bitCount == 24) {
        f.bottomLeft = bgrAt(b, bottomRow);
    } else if (f.bitCount == 8) {
        const int index = static_cast<std::uint8_t>(b[bottomRow]);
        f.bottomLeft = bgrAt(b, 14 + infoSize + 4 * index);
    }
    return f;
}

QImage decoded(const Picture& p) {
    return QImage::fromData(resource(p.path)).convertToFormat(QImage::Format_RGB32);
}

bool isKey(const QImage& image, int x, int y, QRgb key) {
    return (image.pixel(x, y) | 0xff000000u) == key;
}

int subjectPixels(const QImage& image, QRgb key) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += isKey(image, x, y, key) ? 0 : 1;
    return count;
}

class EveryPicture : public ::testing::TestWithParam<Picture> {
protected:
    static void SetUpTestSuite() { initArt(); }
};

TEST_P(EveryPicture, HasExactlyItsSizeAndBitDepth) {
    // Each picture is stored at the size and colour depth the game was laid out for.
    const Picture& p = GetParam();
    const BmpFacts facts = readBmp(resource(p.path));
    EXPECT_EQ(facts.width, p.width);
    EXPECT_EQ(std::abs(facts.height), p.height);
    EXPECT_EQ(facts.bitCount, p.bitCount);
    EXPECT_EQ(facts.compression, 0) << "uncompressed";
}

TEST_P(EveryPicture, HasItsTransparentColourInTheBottomLeftPixel) {
    // The game keys out the colour of the bottom-left pixel, so that pixel must
    // be the background colour, as stored and as decoded.
    const Picture& p = GetParam();
    EXPECT_EQ(readBmp(resource(p.path)).bottomLeft | 0xff000000u, p.key);
    const QImage image = decoded(p);
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(isKey(image, 0, image.height() - 1, p.key));
}

TEST_P(EveryPicture, HasNoPinholesOfTheKeyColourInsideTheSubject) {
    // A key-coloured pixel walled in by the subject would show as a hole once
    // the key is cut away; and the subject must cover a fair share of the picture.
    const Picture& p = GetParam();
    const QImage image = decoded(p);
    ASSERT_FALSE(image.isNull());
    int pinholes = 0;
    for (int y = 1; y + 1 < image.height(); ++y) {
        for (int x = 1; x + 1 < image.width(); ++x) {
            if (isKey(image, x, y, p.key) && !isKey(image, x - 1, y, p.key) &&
                !isKey(image, x + 1, y, p.key) && !isKey(image, x, y - 1, p.key) &&
                !isKey(image, x, y + 1, p.key))
                ++pinholes;
        }
    }
    const int subject = subjectPixels(image, p.key);
    EXPECT_EQ(pinholes, 0);
    EXPECT_GE(subject * 20, image.width() * image.height()) << "the subject covers under 5%";
}

// Named after the file: ":/art/imgD1.bmp" runs as imgD1.
std::string pictureName(const ::testing::TestParamInfo<Picture>& info) {
    std::string name = info.param.path;
    name = name.substr(name.rfind('/') + 1);
    return name.substr(0, name.find('.'));
}

INSTANTIATE_TEST_SUITE_P(Art, EveryPicture, ::testing::ValuesIn(Pictures), pictureName);

class ArtFrames : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initArt(); }

    static QImage load(const char* path) {
        return QImage::fromData(resource(path)).convertToFormat(QImage::Format_RGB32);
    }

    static int differingPixels(const QImage& a, const QImage& b, QRect area) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        return count;
    }
};

TEST_F(ArtFrames, CraftFramesTurnBothRotorsAndLeaveTheBodyStill) {
    // Each flight frame shows the main rotor (top rows) and the tail rotor (left
    // end) in a new position, while the fuselage does not jitter between frames.
    const QRect mainRotor(0, 0, 128, 13);
    const QRect tailRotor(0, 8, 19, 25);
    const QRect body(20, 14, 108, 50);
    std::vector<QImage> frames;
    for (const char* path : art::CraftFrames)
        frames.push_back(load(path));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        for (std::size_t j = i + 1; j < frames.size(); ++j) {
            SCOPED_TRACE(testing::Message() << "img" << i << " against img" << j);
            EXPECT_GE(differingPixels(frames[i], frames[j], mainRotor), 40);
            EXPECT_GE(differingPixels(frames[i], frames[j], tailRotor), 10);
            EXPECT_EQ(differingPixels(frames[i], frames[j], body), 0);
        }
    }
}

TEST_F(ArtFrames, FireballGrowsFromFrameToFrame) {
    // The explosion covers more of its picture at every stage.
    int previous = 0;
    for (const char* path : art::BlastFrames) {
        const int covered = subjectPixels(load(path), White);
        EXPECT_GT(covered, previous + previous / 5) << path;
        previous = covered;
    }
}

struct JpegErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void jumpOnJpegError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}
void ignoreJpegMessage(j_common_ptr) {}

// Markers of the frame headers found before the first scan.
std::vector<int> frameMarkers(const QByteArray& b) {
    std::vector<int> found;
    int at = 2;
    while (at + 4 <= b.size() && static_cast<std::uint8_t>(b[at]) == 0xff) {
        const int marker = static_cast<std::uint8_t>(b[at + 1]);
        if (marker == 0xda) // start of scan: the headers are over
            break;
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc)
            found.push_back(marker);
        at += 2 +
              ((static_cast<std::uint8_t>(b[at + 2]) << 8) | static_cast<std::uint8_t>(b[at + 3]));
    }
    return found;
}

TEST(BackgroundPhotograph, IsABaselineJpegOf640By501) {
    // The photograph is a baseline (SOF0) JPEG, not a progressive one, and
    // libjpeg decodes all of it at 640 x 501.
    initArt();
    const QByteArray bytes = resource(art::Back);
    ASSERT_GE(bytes.size(), 4);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[0]), 0xff);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[1]), 0xd8);
    EXPECT_EQ(frameMarkers(bytes), std::vector<int>{0xc0});

    jpeg_decompress_struct cinfo{};
    JpegErrors errors{};
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jumpOnJpegError;
    errors.base.output_message = ignoreJpegMessage;
    // Plain values only between setjmp and the decoder's last call.
    bool failed = false;
    unsigned width = 0;
    unsigned height = 0;
    unsigned rows = 0;
    boolean progressive = TRUE;
    std::vector<JSAMPLE> row(640 * 3);
    if (setjmp(errors.jump)) {
        failed = true;
    } else {
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()),
                     static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&cinfo, TRUE);
        progressive = cinfo.progressive_mode;
        jpeg_start_decompress(&cinfo);
        width = cinfo.output_width;
        height = cinfo.output_height;
        while (cinfo.output_scanline < cinfo.output_height && width <= 640) {
            JSAMPROW out = row.data();
            rows += jpeg_read_scanlines(&cinfo, &out, 1);
        }
        jpeg_finish_decompress(&cinfo);
    }
    jpeg_destroy_decompress(&cinfo);
    ASSERT_FALSE(failed);
    EXPECT_FALSE(progressive);
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 501u);
    EXPECT_EQ(rows, 501u);
}

} // namespace
