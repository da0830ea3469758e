// SPDX-License-Identifier: GPL-3.0-or-later
#include "Shape.h"

#include <QPainter>

namespace ui {

Shape::Shape(QWidget* parent, const QString& name, QRect geometry, BrushStyle style,
             QColor brushColor, QColor penColor)
    : QWidget(parent), style_(style), brush_(brushColor), pen_(penColor) {
    setObjectName(name);
    setGeometry(geometry);
    // Not marked opaque: Qt would then cut every moving column out of the
    // window's paint region, which costs more than painting under it.
}

void Shape::setBrush(BrushStyle style, QColor color) {
    if (style == style_ && color == brush_)
        return;
    style_ = style;
    brush_ = color;
    update();
}

void Shape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    switch (style_) {
    case BrushStyle::Solid:
        painter.fillRect(rect(), brush_);
        break;
    case BrushStyle::Cross:
        painter.fillRect(rect(), QBrush(brush_, Qt::CrossPattern));
        break;
    case BrushStyle::Clear:
        break;
    }
    if (pen_.isValid()) {
        painter.setPen(QPen(pen_, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

} // namespace ui
