// SPDX-License-Identifier: GPL-3.0-or-later
// Draws every picture of the game into the assets folder:
//   skarrow_make_art <assets dir> [--contact <sheet.png>]
// The output is committed; running the program again gives the same bytes.

#include "Catalogue.h"
#include "ContactSheet.h"
#include "JpegWriter.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageWriter>
#include <cstdio>

using namespace skarrow::draw;

namespace {

bool writePicture(const QString& path, const QImage& image) {
    if (path.endsWith(QLatin1String(".jpg")))
        return writeBaselineJpeg(path, image, 88);
    QImageWriter writer(path, "bmp");
    return writer.write(image);
}

} // namespace

int main(int argc, char** argv) {
    // It opens no window, so it runs without a display too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2 && !(args.size() == 4 && args[2] == QLatin1String("--contact"))) {
        std::fprintf(stderr, "usage: skarrow_make_art <assets dir> [--contact <sheet.png>]\n");
        return 2;
    }
    const QDir out(args[1]);
    for (const Entry& entry : catalogue()) {
        const QImage image = entry.paint();
        const QString path = out.filePath(QString::fromLatin1(entry.file));
        if (entry.key && (image.pixel(0, image.height() - 1) | 0xff000000u) != *entry.key) {
            std::fprintf(stderr, "%s: the bottom-left pixel is not the key colour\n", entry.file);
            return 1;
        }
        if (!writePicture(path, image)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    if (args.size() == 4 && !contactSheet(out).save(args[3])) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args[3]));
        return 1;
    }
    return 0;
}
