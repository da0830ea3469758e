// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QString>

namespace skarrow::draw {

// Writes image as a baseline (sequential, not progressive) JPEG through
// libjpeg, quality 0..100. False when the file cannot be written.
bool writeBaselineJpeg(const QString& path, const QImage& image, int quality);

} // namespace skarrow::draw
