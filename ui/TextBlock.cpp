// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextBlock.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// QPainter::drawText lays out unwrapped lines this wide.
constexpr qreal UnwrappedWidth = 0x01000000;

// Lays text out once, then measures and draws it from the stored lines. setText() positions the
// lines and records their natural width and height, size() rounds those up to whole pixels, and
// draw() walks the same layout. Both passes take a line's lower edge from lineBottom(), so
// measured and drawn heights agree. setText() doesn't check covers() itself, so that is left to
// the caller.
qreal lineBottom(const QTextLine& line) {
    // The line's height before QTextLine::height() rounds it up.
    return line.y() + line.ascent() + line.descent();
}

} // namespace

TextBlock::TextBlock(const QFont& font, const QPaintDevice* device)
    : font_(font), layout_(QString(), font, const_cast<QPaintDevice*>(device)),
      leading_(QFontMetricsF(font, device).leading()) {
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft);
    layout_.setTextOption(option);
    layout_.setCacheEnabled(true);
}

bool TextBlock::covers(const QString& shown) {
    return !shown.isEmpty() && !shown.isRightToLeft() && !shown.contains(QLatin1Char('\t')) &&
           !shown.contains(QChar(0x9c));
}

void TextBlock::setText(const QString& shown) {
    // laidOut_ starts empty, so an empty text can't be told from no layout yet and is laid out
    // each time.
    if (shown == laidOut_ && !shown.isEmpty())
        return;
    // As QPainter::drawText: "\r" is a blank, "\n" a line separator, each
    // line starts on a whole pixel below the last one and its leading.
    QString lines = shown;
    for (QChar& c : lines) {
        if (c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
        else if (c == QLatin1Char('\n'))
            c = QChar::LineSeparator;
    }
    layout_.setText(lines);
    // Starting at minus the leading cancels the leading added in the loop, so the first line sits
    // at 0. With leading 1.5 and a first line ending at 14.2, the second starts at ceil(15.7) =
    // 16.
    qreal height = -leading_;
    qreal width = 0;
    layout_.beginLayout();
    for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
        line.setLineWidth(UnwrappedWidth);
        line.setPosition(QPointF(0, std::ceil(height + leading_)));
        height = lineBottom(line);
        width = std::max(width, line.naturalTextWidth());
    }
    layout_.endLayout();
    laidOut_ = shown;
    size_ = QSizeF(width, height);
}

QSize TextBlock::size() const {
    return QRectF(QPointF(0, 0), size_).toAlignedRect().size();
}

void TextBlock::draw(QPainter& painter, const QRectF& area, Qt::Alignment align) const {
    int shown = 0;
    qreal height = 0;
    qreal width = 0;
    while (shown < layout_.lineCount()) {
        const QTextLine line = layout_.lineAt(shown++);
        height = lineBottom(line);
        width = std::max(width, line.naturalTextWidth());
        // The line has been counted by now, so the one reaching the bottom is still drawn: with
        // bottoms at 14, 30 and 46 and an area 30 high, two lines are.
        if (height >= area.height())
            break;
    }
    // A block taller than the area gets a negative offset and sticks out equally at both ends:
    // height 30 in 20 gives -5.
    const qreal top = align & Qt::AlignVCenter ? (area.height() - height) / 2 : 0;
    const qreal left = align & Qt::AlignHCenter ? (area.width() - width) / 2 : 0;
    // Intersecting keeps a clip the caller has set; the narrower clip stays on the painter after
    // the return.
    if (!area.contains(QRectF(area.x() + left, area.y() + top, width, height)))
        painter.setClipRect(area, Qt::IntersectClip);
    for (int n = 0; n < shown; ++n) {
        const QTextLine line = layout_.lineAt(n);
        const qreal x =
            align & Qt::AlignHCenter ? (area.width() - line.horizontalAdvance()) / 2 : 0;
        line.draw(&painter, QPointF(area.x() + x, area.y() + top));
    }
}

} // namespace ui
