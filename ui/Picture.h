// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <memory>

namespace ui {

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
    void clear();

    bool isEmpty() const { return !data_; }
    QImage image() const;
    // True when both controls hold the same picture (one was assigned from the other).
    bool samePicture(const Picture& other) const { return data_ == other.data_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Data;
    std::shared_ptr<Data> data_;
    bool stretch_;
    bool transparent_;
};

} // namespace ui
