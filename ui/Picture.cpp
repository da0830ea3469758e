// SPDX-License-Identifier: GPL-3.0-or-later
#include "Picture.h"

#include <QPainter>

namespace ui {

// Keeps a decoded image together with the pixmaps prepared from it, and paints it in a widget.
// Bitmap and Picture hold a shared pointer to one PictureData, so assigning copies just the
// pointer, and a scaled copy made for one holder serves the others. paintEvent() asks pixmap() for
// the size it needs; that scales on a miss and builds the keyed image on the first transparent
// request. setImage() creates new data instead of changing the old, so other holders keep their
// picture.
struct PictureData {
    QImage source;
    QPixmap opaque;
    QImage keyed; // the key colour made fully transparent
    // Scaled copies for the last size asked, one per drawing mode.
    QSize scaledSize[2];
    // Index 0 is the opaque mode and 1 the transparent one, so neither evicts the other.
    QPixmap scaled[2];

    explicit PictureData(const QImage& image) : source(image) {}

    const QImage& keyedImage() {
        if (keyed.isNull()) {
            keyed = source.convertToFormat(QImage::Format_ARGB32);
            // Read before the loop, which clears this very pixel. Alpha is forced to 255 here and
            // in the comparison, so only colour counts: 0x00ff00ff and 0xffff00ff match.
            const QRgb key = keyed.pixel(0, keyed.height() - 1) | 0xff000000u;
            for (int y = 0; y < keyed.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
                for (int x = 0; x < keyed.width(); ++x) {
                    if ((line[x] | 0xff000000u) == key)
                        line[x] = 0;
                }
            }
        }
        return keyed;
    }

    // The returned reference points into the cache: a later call in the same mode with another
    // size replaces that pixmap. Controls that share a picture at different sizes therefore
    // rescale it on alternating draws.
    const QPixmap& pixmap(QSize size, bool transparent) {
        const int mode = transparent ? 1 : 0;
        if (scaledSize[mode] != size || scaled[mode].isNull()) {
            const QImage& base = transparent ? keyedImage() : source;
            // Scale the keyed image with alpha so edges blend instead of fringing.
            scaled[mode] =
                QPixmap::fromImage(size == base.size() ? base
                                                       : base.scaled(size, Qt::IgnoreAspectRatio,
                                                                     Qt::SmoothTransformation));
            scaledSize[mode] = size;
        }
        return scaled[mode];
    }
};

Bitmap::Bitmap(const QImage& image)
    : data_(image.isNull() ? nullptr : std::make_shared<PictureData>(image)) {}

QSize Bitmap::size() const {
    return data_ ? data_->source.size() : QSize();
}

// The bitmap must not be null here, whereas size() accepts a null one.
const QPixmap& Bitmap::pixmap(QSize size, bool transparent) const {
    return data_->pixmap(size, transparent);
}

Picture::Picture(QWidget* parent, const QString& name, QRect geometry, bool stretch,
                 bool transparent)
    : QWidget(parent), stretch_(stretch), transparent_(transparent) {
    setObjectName(name);
    setGeometry(geometry);
}

void Picture::setImage(const QImage& image) {
    data_ = Bitmap(image).data_;
    update();
}

void Picture::assign(const Picture& source) {
    share(source.data_);
}

void Picture::assign(const Bitmap& source) {
    share(source.data_);
}

void Picture::share(const std::shared_ptr<PictureData>& data) {
    if (data_ == data)
        return;
    data_ = data;
    update();
}

void Picture::clear() {
    data_.reset();
    update();
}

QImage Picture::image() const {
    return data_ ? data_->source : QImage();
}

void Picture::paintEvent(QPaintEvent*) {
    if (!data_ || width() <= 0 || height() <= 0)
        return;
    QPainter painter(this);
    const QSize size = stretch_ ? this->size() : data_->source.size();
    painter.drawPixmap(QPoint(0, 0), data_->pixmap(size, transparent_));
}

} // namespace ui
