// SPDX-License-Identifier: GPL-3.0-or-later
#include "Label.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// QPainter::drawText lays out unwrapped lines this wide.
constexpr qreal UnwrappedWidth = 0x01000000;

constexpr Qt::Alignment HandledHorizontal = Qt::AlignLeft | Qt::AlignHCenter;
constexpr Qt::Alignment HandledVertical = Qt::AlignTop | Qt::AlignVCenter;

qreal lineBottom(const QTextLine& line) {
    // The line's height before QTextLine::height() rounds it up.
    return line.y() + line.ascent() + line.descent();
}

} // namespace

Label::Label(QWidget* parent, const QString& name, QPoint topLeft, const QString& caption,
             QColor color)
    : QLabel(parent) {
    setObjectName(name);
    setTextFormat(Qt::PlainText);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    move(topLeft);
    if (color.isValid())
        setTextColor(color);
    setCaption(caption);
}

Label::~Label() = default;

void Label::setCaption(const QString& caption) {
    if (caption == caption_ && !text().isEmpty())
        return;
    caption_ = caption;
    QString shown = caption;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    setText(shown);
    adjustSize();
}

void Label::setTextColor(QColor color) {
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
}

void Label::setSwallowsMouse(bool swallow) {
    setAttribute(Qt::WA_TransparentForMouseEvents, !swallow);
}

const QTextLayout* Label::layout() const {
    ensurePolished();
    const QString shown = text();
    const QFont& font = this->font();
    // What QLabel and QPainter::drawText do beyond plain lines of left-to-right
    // text in a frameless label is left to them.
    if (shown.isEmpty() || shown.isRightToLeft() || shown.contains(QLatin1Char('\t')) ||
        shown.contains(QChar(0x9c)) || wordWrap() || frameWidth() != 0 || margin() != 0 ||
        indent() > 0 || contentsMargins() != QMargins() || font.underline() || font.overline() ||
        font.strikeOut())
        return nullptr;
    if (layout_ && laidOut_ == shown)
        return layout_.get();

    // As QPainter::drawText: "\r" is a blank, "\n" a line separator, each
    // line starts on a whole pixel below the last one and its leading.
    QString lines = shown;
    for (QChar& c : lines) {
        if (c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
        else if (c == QLatin1Char('\n'))
            c = QChar::LineSeparator;
    }
    // One layout and the font's leading kept from caption to caption: a
    // score changes its caption every tick.
    if (!layout_) {
        layout_ = std::make_unique<QTextLayout>(QString(), font, this);
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        option.setAlignment(Qt::AlignLeft);
        layout_->setTextOption(option);
        layout_->setCacheEnabled(true);
        leading_ = QFontMetricsF(font, this).leading();
    }
    QTextLayout* laidOut = layout_.get();
    laidOut->setText(lines);
    const qreal leading = leading_;
    qreal height = -leading;
    qreal width = 0;
    laidOut->beginLayout();
    for (QTextLine line = laidOut->createLine(); line.isValid(); line = laidOut->createLine()) {
        line.setLineWidth(UnwrappedWidth);
        line.setPosition(QPointF(0, std::ceil(height + leading)));
        height = lineBottom(line);
        width = std::max(width, line.naturalTextWidth());
    }
    laidOut->endLayout();
    laidOut_ = shown;
    textSize_ = QSizeF(width, height);
    return laidOut;
}

QSize Label::sizeHint() const {
    if (!layout())
        return QLabel::sizeHint();
    // QLabel's size for its text: the lines' bounds on whole pixels.
    return QRectF(QPointF(0, 0), textSize_).toAlignedRect().size().expandedTo(minimumSize());
}

QSize Label::minimumSizeHint() const {
    // Unwrapped text cannot shrink.
    return layout() ? sizeHint() : QLabel::minimumSizeHint();
}

void Label::paintEvent(QPaintEvent* event) {
    const Qt::Alignment align = alignment();
    const QTextLayout* lines =
        isEnabled() && (align & ~(HandledHorizontal | HandledVertical)) == 0 ? layout() : nullptr;
    if (!lines) {
        QLabel::paintEvent(event);
        return;
    }
    const QRectF area(contentsRect());
    // As QPainter::drawText: the lines that fit (and the one that reaches the
    // bottom), centred as a block when asked, each line centred on its own.
    int shown = 0;
    qreal height = 0;
    qreal width = 0;
    while (shown < lines->lineCount()) {
        const QTextLine line = lines->lineAt(shown++);
        height = lineBottom(line);
        width = std::max(width, line.naturalTextWidth());
        if (height >= area.height())
            break;
    }
    const qreal top = align & Qt::AlignVCenter ? (area.height() - height) / 2 : 0;
    const qreal left = align & Qt::AlignHCenter ? (area.width() - width) / 2 : 0;

    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    painter.setPen(QPen(option.palette.brush(foregroundRole()), painter.pen().widthF()));
    if (!area.contains(QRectF(area.x() + left, area.y() + top, width, height)))
        painter.setClipRect(area, Qt::IntersectClip);
    for (int n = 0; n < shown; ++n) {
        const QTextLine line = lines->lineAt(n);
        const qreal x =
            align & Qt::AlignHCenter ? (area.width() - line.horizontalAdvance()) / 2 : 0;
        line.draw(&painter, QPointF(area.x() + x, area.y() + top));
    }
}

void Label::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        layout_.reset();
    QLabel::changeEvent(event);
}

void Label::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void Label::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

} // namespace ui
