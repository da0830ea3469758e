// SPDX-License-Identifier: GPL-3.0-or-later
#include "Label.h"

#include "TextBlock.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOption>

namespace ui {

namespace {

constexpr Qt::Alignment HandledHorizontal = Qt::AlignLeft | Qt::AlignHCenter;
constexpr Qt::Alignment HandledVertical = Qt::AlignTop | Qt::AlignVCenter;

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

const TextBlock* Label::layout() const {
    ensurePolished();
    const QString shown = text();
    const QFont& font = this->font();
    // What QLabel and QPainter::drawText do beyond plain lines of left-to-right
    // text in a frameless label is left to them.
    if (!TextBlock::covers(shown) || wordWrap() || frameWidth() != 0 || margin() != 0 ||
        indent() > 0 || contentsMargins() != QMargins() || font.underline() || font.overline() ||
        font.strikeOut())
        return nullptr;
    // One layout kept from caption to caption: a score changes its caption
    // every tick.
    if (!block_)
        block_ = std::make_unique<TextBlock>(font, this);
    block_->setText(shown);
    return block_.get();
}

QSize Label::sizeHint() const {
    if (!layout())
        return QLabel::sizeHint();
    // QLabel's size for its text: the lines' bounds on whole pixels.
    return block_->size().expandedTo(minimumSize());
}

QSize Label::minimumSizeHint() const {
    // Unwrapped text cannot shrink.
    return layout() ? sizeHint() : QLabel::minimumSizeHint();
}

void Label::paintEvent(QPaintEvent* event) {
    const Qt::Alignment align = alignment();
    const TextBlock* lines =
        isEnabled() && (align & ~(HandledHorizontal | HandledVertical)) == 0 ? layout() : nullptr;
    if (!lines) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    painter.setPen(QPen(option.palette.brush(foregroundRole()), painter.pen().widthF()));
    lines->draw(painter, QRectF(contentsRect()), align);
}

void Label::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        block_.reset();
    QLabel::changeEvent(event);
}

} // namespace ui
