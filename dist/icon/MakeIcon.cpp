// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the menu icon from the game's own craft picture: the craft over a
// round patch of cave sky, one PNG per size.
//
//   skarrow_make_icon OUT_DIR SIZE...   writes OUT_DIR/SIZE.png
#include "assets/Art.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The craft with its key colour (the bottom-left pixel) cleared, cut to the
// pixels it covers.
QImage craft() {
    QImage picture =
        QImage(QString::fromLatin1(skarrow::art::Img0)).convertToFormat(QImage::Format_ARGB32);
    const QRgb key = picture.pixel(0, picture.height() - 1);
    int left = picture.width(), top = picture.height(), right = -1, bottom = -1;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, y) == key) {
                picture.setPixel(x, y, qRgba(0, 0, 0, 0));
                continue;
            }
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return picture.copy(left, top, right - left + 1, bottom - top + 1);
}

QImage icon(const QImage& craft, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF disc(0.5, 0.5, size - 1.0, size - 1.0);
    QRadialGradient sky(disc.center(), size / 2.0);
    sky.setColorAt(0.0, QColor(0x6c, 0x9c, 0xc8));
    sky.setColorAt(1.0, QColor(0x2a, 0x44, 0x66));
    painter.setPen(QPen(QColor(0x1a, 0x22, 0x30), std::max(1.0, size / 32.0)));
    painter.setBrush(sky);
    painter.drawEllipse(disc);
    // The craft spans most of the disc, a little above the middle.
    const double width = size * 0.86;
    const double height = width * craft.height() / craft.width();
    painter.drawImage(QRectF((size - width) / 2, (size - height) / 2 - size * 0.04, width, height),
                      craft);
    return image;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: skarrow_make_icon OUT_DIR SIZE...\n");
        return 2;
    }
    skarrow::initArt();
    const QImage picture = craft();
    if (picture.isNull()) {
        std::fprintf(stderr, "skarrow_make_icon: no craft picture\n");
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        const std::string file = std::string(argv[1]) + "/" + argv[i] + ".png";
        if (size <= 0 || !icon(picture, size).save(QString::fromStdString(file), "PNG")) {
            std::fprintf(stderr, "skarrow_make_icon: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    return 0;
}
