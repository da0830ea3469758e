// SPDX-License-Identifier: GPL-3.0-or-later
#include "JpegWriter.h"

#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace skarrow::draw {

// Encodes the picture completely in memory with libjpeg and only then opens the file, so the
// target is not truncated until the whole JPEG exists. The input is first converted to packed RGB,
// matching the three components declared to the encoder.
bool writeBaselineJpeg(const QString& path, const QImage& image, int quality) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    // A null buffer of size 0 makes libjpeg allocate the memory itself, which leaves this function
    // to free it.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(rgb.width());
    cinfo.image_height = static_cast<JDIMENSION>(rgb.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // jpeg_set_defaults already asks for a sequential scan; JFIF density left at 1:1.
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        auto* row = const_cast<JSAMPLE*>(rgb.constScanLine(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);

    QFile file(path);
    const bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                    file.write(reinterpret_cast<const char*>(buffer), static_cast<qint64>(size)) ==
                        static_cast<qint64>(size);
    // Reached whether or not the write succeeded.
    std::free(buffer);
    return ok;
}

} // namespace skarrow::draw
