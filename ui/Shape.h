// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QWidget>

namespace ui {

enum class BrushStyle { Solid, Cross, Clear };

// A filled rectangle: solid, cross-hatched (transparent between the lines) or
// clear, with an optional 1-pixel outline. Mouse events pass to the window.
class Shape : public QWidget {
public:
    Shape(QWidget* parent, const QString& name, QRect geometry, BrushStyle style, QColor brushColor,
          QColor penColor = QColor());

    BrushStyle brushStyle() const { return style_; }
    QColor brushColor() const { return brush_; }
    void setBrush(BrushStyle style, QColor color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BrushStyle style_;
    QColor brush_;
    QColor pen_; // invalid: no outline
};

} // namespace ui
