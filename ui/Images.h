#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace ui {

// Decodes a baseline or progressive JPEG with libjpeg; a null image when the
// data is not a JPEG it can read.
QImage decodeJpeg(const QByteArray& data);

// Loads a picture from a file or resource path: JPEG through libjpeg, other
// formats (BMP) through Qt. A null image when it cannot be read. Each path is
// read once; later calls share the decoded image.
QImage loadPicture(const QString& path);
// The same, reading the file every time.
QImage readPicture(const QString& path);

} // namespace ui
