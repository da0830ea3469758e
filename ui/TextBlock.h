// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QSizeF>
#include <QString>
#include <QTextLayout>

class QPaintDevice;
class QPainter;

namespace ui {

// Plain lines of left-to-right text in one font, laid out once per change of
// text as QPainter::drawText lays them out, then measured and drawn from that
// one layout, pixel for pixel as drawText would. Labels keep one for their
// caption, so that a caption that changes every tick costs one layout.
class TextBlock {
public:
    // `device` gives the resolution the font is measured at.
    TextBlock(const QFont& font, const QPaintDevice* device);

    // Whether `shown` is text this layout draws as drawText does: plain lines
    // ("\n" between them) of left-to-right text without tabs.
    static bool covers(const QString& shown);

    const QFont& font() const { return font_; }
    // Lays `shown` out, unless it is the text laid out already.
    void setText(const QString& shown);
    const QString& text() const { return laidOut_; }

    // The lines' natural width and height, and that on whole pixels, as a
    // label sizes itself.
    QSizeF naturalSize() const { return size_; }
    QSize size() const;
    // Draws the lines into `area` with the painter's pen: the lines that fit
    // (and the one that reaches the bottom), centred as a block when asked,
    // each line centred on its own. Clips to `area` when they overflow it.
    void draw(QPainter& painter, const QRectF& area, Qt::Alignment align) const;

private:
    QFont font_;
    QTextLayout layout_;
    qreal leading_;
    QString laidOut_;
    QSizeF size_;
};

} // namespace ui
