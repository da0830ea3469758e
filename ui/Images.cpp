// SPDX-License-Identifier: GPL-3.0-or-later
#include "Images.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace ui {

namespace {

// Loads pictures through a cache that lasts as long as the program. loadPicture looks there first
// and otherwise calls readPicture, which picks a decoder by file extension. JPEG data goes to
// decodeJpeg, where libjpeg's fatal errors jump back to one cleanup point. Failure at any stage
// yields a null image.
struct ErrorManager {
    // Must stay the first member: libjpeg holds only a pointer to it, which onJpegError casts back
    // to the whole struct.
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// libjpeg requires that this handler does not return, and its default one ends the process.
void onJpegError(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(manager->jump, 1);
}

void ignoreJpegMessage(j_common_ptr) {}

// Windows that show the same art share one decoded image.
QHash<QString, QImage> loaded;

} // namespace

QImage decodeJpeg(const QByteArray& data, QSize atLeast) {
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onJpegError;
    errors.base.output_message = ignoreJpegMessage;
    // Nothing with a destructor lives between setjmp and a longjmp back to it.
    // The pointer changes after setjmp, so it is volatile: after a longjmp a
    // non-volatile local that changed is indeterminate.
    QImage* volatile result = nullptr;
    // Zero on the direct call, 1 after an error in any libjpeg call below. The zeroed cinfo and
    // null result make this cleanup valid even when the failure comes before either is set up.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        delete result;
        return QImage();
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    if (atLeast.isValid()) {
        // Tries the strongest reduction first, rounding sizes up. For a 4000x3000 picture and
        // atLeast 800x600, 1/8 gives 500x375, too small, and 1/4 gives 1000x750, which is taken.
        // If none fits, the full size stays. The scale must be set after the header is read and
        // before decompression starts.
        for (unsigned denom : {8u, 4u, 2u}) {
            if ((cinfo.image_width + denom - 1) / denom >= static_cast<unsigned>(atLeast.width()) &&
                (cinfo.image_height + denom - 1) / denom >=
                    static_cast<unsigned>(atLeast.height())) {
                cinfo.scale_num = 1;
                cinfo.scale_denom = denom;
                break;
            }
        }
    }
    jpeg_start_decompress(&cinfo);
    result = new QImage(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                        QImage::Format_RGB888);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Asks for each row's address because QImage pads rows to four bytes. libjpeg writes three
        // bytes a pixel, matching Format_RGB888, and advances output_scanline itself.
        JSAMPROW row = result->scanLine(static_cast<int>(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    // Shares the pixels by reference count, so the delete does not free them.
    QImage image = *result;
    delete result;
    return image;
}

QImage loadPicture(const QString& path, QSize atLeast) {
    // The size is part of the key, as in "a.jpg@800x600", so a reduced decode is not handed to a
    // caller wanting another size.
    const QString key =
        atLeast.isValid()
            ? path + QStringLiteral("@%1x%2").arg(atLeast.width()).arg(atLeast.height())
            : path;
    if (const auto found = loaded.constFind(key); found != loaded.constEnd())
        return *found;
    QImage image = readPicture(path, atLeast);
    // Failures are not stored, so a later call tries the file again.
    if (!image.isNull())
        loaded.insert(key, image);
    return image;
}

QImage readPicture(const QString& path, QSize atLeast) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    const QByteArray data = file.readAll();
    if (path.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive) ||
        path.endsWith(QLatin1String(".jpeg"), Qt::CaseInsensitive))
        return decodeJpeg(data, atLeast);
    // Naming the format spares probing every image plugin on the system.
    if (path.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive)) {
        QBuffer buffer;
        buffer.setData(data);
        QImageReader reader(&buffer, "bmp");
        reader.setAutoDetectImageFormat(false);
        return reader.read();
    }
    return QImage::fromData(data);
}

} // namespace ui
