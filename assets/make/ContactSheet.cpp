// SPDX-License-Identifier: GPL-3.0-or-later
#include "ContactSheet.h"

#include "Catalogue.h"

#include <QFile>
#include <QPainter>
#include <algorithm>

namespace skarrow::draw {

namespace {

// Reads the finished pictures back from a directory and lays them out on one sheet, so it shows
// what is on disk, not what the painters return. The catalogue gives order, names and shown sizes;
// a picture is loaded, keyed and scaled, then flattened over each ground, once plain and once
// magnified. Two mock-up scenes follow below the rows at double size. The total height is summed
// before the sheet exists, so the row height there and in the drawing loop must stay the same
// formula.
const QColor GameGrey(128, 128, 128);

// Magnification of the shown size, at most 4 and at most 600 pixels wide.
int zoomFor(QSize shown) {
    // Integer division rounds down before the clamp: a width of 225 gives 2, 150 gives 4, and 65
    // gives 9, cut to 4. The width must not be zero.
    return std::clamp(600 / shown.width(), 1, 4);
}

QImage load(const QDir& dir, const QString& name) {
    // A file that cannot be read leaves a null image, and converting that gives null again, which
    // callers can test with isNull.
    QImage image(dir.filePath(name));
    return image.convertToFormat(QImage::Format_RGB32);
}

// As the game draws a picture: the bottom-left colour cut away, then scaled smoothly.
QImage keyed(const QImage& source, QSize size) {
    QImage argb = source.convertToFormat(QImage::Format_ARGB32);
    // The key is taken from the picture itself, not from the catalogue, so the bottom-left pixel
    // has to be background. Pixels of exactly this colour inside the figure turn transparent too.
    const QRgb key = argb.pixel(0, argb.height() - 1);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (argb.pixel(x, y) == key)
                argb.setPixel(x, y, 0);
    // Cutting comes before scaling because smooth scaling would blend the key colour into the
    // edges, and blended pixels no longer match it.
    return size == argb.size() ? argb
                               : argb.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage over(const QImage& picture, QColor ground) {
    QImage out(picture.size(), QImage::Format_RGB32);
    out.fill(ground);
    QPainter p(&out);
    p.drawImage(0, 0, picture);
    return out;
}

QImage magnified(const QImage& image, int zoom) {
    // The fast transformation repeats whole pixels, so the enlargement shows them as they are
    // instead of blurring them.
    return image.scaled(image.size() * zoom, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QImage readyRoom(const QDir& dir) {
    QImage room(225, 130, QImage::Format_RGB32);
    room.fill(Qt::black);
    QPainter p(&room);
    const QImage back = load(dir, QStringLiteral("back.jpg"));
    if (!back.isNull())
        p.drawImage(QRect(0, 0, 225, 113), back);
    const QImage logo = load(dir, QStringLiteral("logo.bmp"));
    if (!logo.isNull())
        p.drawImage(64, 8, keyed(logo, logo.size()));
    p.drawImage(40, 16, keyed(load(dir, QStringLiteral("img0.bmp")), QSize(128, 64)));
    return room;
}

QImage gameField(const QDir& dir) {
    QImage field(691, 240, QImage::Format_RGB32);
    field.fill(GameGrey);
    QPainter p(&field);
    p.fillRect(0, 25, 691, 190, Qt::black);
    p.fillRect(330, 25, 120, 60, GameGrey);
    const auto put = [&](const char* name, QRect where) {
        const QImage image = load(dir, QString::fromLatin1(name));
        if (!image.isNull())
            p.drawImage(where.topLeft(), keyed(image, where.size()));
    };
    // The ladder goes in before the craft, which covers its top: the ladder starts at y 95 and the
    // craft reaches down to 107.
    put("lad.bmp", QRect(46, 95, 18, 51));
    put("img0.bmp", QRect(16, 72, 65, 35));
    put("imgD1.bmp", QRect(100, 40, 65, 35));
    put("imgD2.bmp", QRect(100, 80, 65, 35));
    put("imgD3.bmp", QRect(100, 120, 65, 35));
    put("imgB0.bmp", QRect(180, 40, 65, 45));
    put("imgB2.bmp", QRect(180, 100, 65, 45));
    put("imgB3.bmp", QRect(250, 100, 65, 45));
    put("imgD.bmp", QRect(180, 180, 65, 35));
    put("s.bmp", QRect(300, 180, 25, 35));
    put("sc.bmp", QRect(260, 40, 25, 35));
    // Things on the ground end at y 215, where the black area stops: 168 + 47 here, 180 + 35 for
    // the soldier and the wreck.
    put("base.bmp", QRect(480, 168, 150, 47));
    put("img1.bmp", QRect(490, 125, 65, 35));
    // The same on the grey rock.
    put("img2.bmp", QRect(340, 30, 65, 35));
    put("s.bmp", QRect(415, 40, 25, 35));
    return field;
}

} // namespace

QImage contactSheet(const QDir& dir) {
    const std::vector<Entry> entries = catalogue();
    constexpr int Width = 1500;
    constexpr int Gap = 10;
    int height = Gap;
    for (const Entry& e : entries)
        height += std::max(130, e.shown.height() * zoomFor(e.shown)) + Gap;
    const QImage room = readyRoom(dir);
    const QImage field = gameField(dir);
    height += room.height() * 2 + field.height() * 2 + 3 * Gap;

    QImage sheet(Width, height, QImage::Format_RGB32);
    sheet.fill(QColor(60, 64, 72));
    QPainter p(&sheet);
    p.setPen(Qt::white);
    int y = Gap;
    for (const Entry& e : entries) {
        const QString name = QString::fromLatin1(e.file);
        const QImage native = load(dir, name);
        int x = Gap;
        p.drawText(x, y + 12, name);
        if (native.isNull()) {
            p.drawText(x, y + 30, QStringLiteral("(missing)"));
        } else {
            const bool jpeg = name.endsWith(QLatin1String(".jpg"));
            // The photograph is the one picture the game draws opaque.
            const QImage shown =
                jpeg ? native.scaled(e.shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     : keyed(native, e.shown);
            const QImage nativeShown = jpeg ? native.scaled(native.size() / 4) : native;
            p.drawImage(x, y + 18, nativeShown);
            // The column is at least 90 wide so that narrow pictures leave room for the file name
            // above them.
            x += std::max(90, nativeShown.width()) + Gap;
            for (QColor ground : {GameGrey, QColor(Qt::black)}) {
                const QImage flat = over(shown, ground);
                p.drawImage(x, y, flat);
                x += flat.width() + Gap;
            }
            for (QColor ground : {GameGrey, QColor(Qt::black)}) {
                const QImage big = magnified(over(shown, ground), zoomFor(e.shown));
                p.drawImage(x, y, big);
                x += big.width() + Gap;
            }
        }
        y += std::max(130, e.shown.height() * zoomFor(e.shown)) + Gap;
    }
    p.drawImage(QRect(Gap, y, room.width() * 2, room.height() * 2), room);
    y += room.height() * 2 + Gap;
    p.drawImage(QRect(Gap, y, field.width() * 2, field.height() * 2), field);
    return sheet;
}

} // namespace skarrow::draw
