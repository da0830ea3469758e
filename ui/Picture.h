// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <memory>

namespace ui {

struct PictureData;

// A decoded picture that no control need show yet: the controls assigned
// from it share its image and the pixmaps prepared for it. A window that is
// built late takes its pictures from one of these, so it shows the very
// pictures the other windows show.
class Bitmap {
public:
    Bitmap() = default;
    explicit Bitmap(const QImage& image);

    bool isNull() const { return !data_; }
    // True when both hold the same decoded picture.
    bool sameAs(const Bitmap& other) const { return data_ == other.data_; }
    // The picture's own size.
    QSize size() const;
    // The picture at `size`, stretched, without its key colour when
    // `transparent`: what a picture control of that size draws. The last
    // size asked is kept, per drawing mode.
    const QPixmap& pixmap(QSize size, bool transparent) const;

private:
    friend class Picture;
    std::shared_ptr<PictureData> data_;
};

// A picture control. Its picture is drawn stretched to the control (or at
// its native size, top-left) and, when transparent, without the pixels of the
// colour of the picture's bottom-left pixel. Assigning one control's picture
// to another shares the immutable image and its prepared pixmaps, so the
// frame changes of a game tick cost no image work.
class Picture : public QWidget {
public:
    Picture(QWidget* parent, const QString& name, QRect geometry, bool stretch = true,
            bool transparent = true);

    void setImage(const QImage& image);
    // The picture of another control, as Picture.Assign does.
    void assign(const Picture& source);
    void assign(const Bitmap& source);
    void clear();

    bool isEmpty() const { return !data_; }
    QImage image() const;
    // True when both controls hold the same picture (one was assigned from the other).
    bool samePicture(const Picture& other) const { return data_ == other.data_; }
    bool samePicture(const Bitmap& bitmap) const { return data_ == bitmap.data_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void share(const std::shared_ptr<PictureData>& data);

    std::shared_ptr<PictureData> data_;
    bool stretch_;
    bool transparent_;
};

} // namespace ui
