// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace ui {

// Decodes a baseline or progressive JPEG with libjpeg; a null image when the
// data is not a JPEG it can read. With atLeast, at the smallest of libjpeg's
// scales (1/2, 1/4, 1/8) that is still at least that large: a photograph
// drawn smaller than its size needs neither the pixels nor the memory.
QImage decodeJpeg(const QByteArray& data, QSize atLeast = QSize());

// Loads a picture from a file or resource path: JPEG through libjpeg (see
// atLeast above), other formats (BMP) through Qt. A null image when it cannot
// be read. Each path is read once; later calls share the decoded image.
QImage loadPicture(const QString& path, QSize atLeast = QSize());
// The same, reading the file every time.
QImage readPicture(const QString& path, QSize atLeast = QSize());

} // namespace ui
