// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormView.h"

#include "ui/Fonts.h"
#include "ui/TextBlock.h"

#include <QPainter>

namespace game {

namespace {

const QColor Grey(128, 128, 128);

// An unset color becomes an invalid QColor. fromRgb ignores any alpha byte, so a set one is
// opaque.
QColor colorOf(core::Color color) {
    return color.set ? QColor::fromRgb(color.rgb) : QColor();
}

} // namespace

FormView::FormView(const QString& caption)
    : ui::Form(ui::Frame::Fixed, caption,
               QSize(core::CaveForm::ClientWidth, core::CaveForm::ClientHeight), Grey) {
    setFont(ui::defaultFont());
}

// Defined here, where ui::TextBlock is complete: the header only declares it, and the unique_ptr
// in LaidOut needs the full type to delete it.
FormView::~FormView() = default;

// Only the form's address is kept, so the form must outlive its painting here. paintEvent follows
// that pointer untested, so a subclass calls this before the first paint.
void FormView::showForm(const core::CaveForm& form, const ArtSet& art) {
    shown_ = &form;
    art_ = art;
    // The layouts are keyed by label address. A label of the new form could sit at an old address
    // and be given the old one's layout.
    text_.clear();
    update();
}

QFont FormView::fontOf(const core::Font& font) const {
    // The Form face ignores the descriptor's pixelSize: bold takes the default bold font, anything
    // else the window's own font.
    if (font.face == core::Font::Face::Form)
        return font.bold ? ui::defaultFont(true) : this->font();
    // A font set on a control takes what it does not say from the window's.
    QFont named(QStringLiteral("Courier New"));
    named.setPixelSize(font.pixelSize);
    named.setBold(font.bold);
    return named.resolve(this->font());
}

ui::TextBlock& FormView::text(const core::Label& label) const {
    // Makes an empty entry at a label's first use; its null block then forces a layout below.
    LaidOut& laidOut = text_[&label];
    // The descriptor decides: a QFont is made only when it changes.
    if (!laidOut.block || laidOut.font != label.font()) {
        laidOut.block = std::make_unique<ui::TextBlock>(fontOf(label.font()), this);
        laidOut.font = label.font();
        laidOut.caption.clear();
    } else if (laidOut.caption == label.caption() && !laidOut.caption.empty()) {
        return *laidOut.block; // most captions stay as they were from paint to paint
    }
    // Keeps the raw bytes, not the converted text, since the next call compares them with
    // label.caption().
    laidOut.caption = label.caption();
    QString shown =
        QString::fromLatin1(label.caption().data(), static_cast<qsizetype>(label.caption().size()));
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    laidOut.block->setText(shown);
    return *laidOut.block;
}

QRect FormView::labelRect(const core::Label& label) const {
    const ui::TextBlock& block = text(label);
    // The same test as in paintLabel, so the rectangle is empty just when no caption is painted.
    if (!ui::TextBlock::covers(block.text()))
        return QRect(label.x(), label.y(), 0, 0);
    return QRect(QPoint(label.x(), label.y()), block.size());
}

void FormView::paintShape(QPainter& painter, const core::Shape& shape) const {
    if (shape.width() <= 0 || shape.height() <= 0)
        return;
    const QRect rect(shape.x(), shape.y(), shape.width(), shape.height());
    switch (shape.brushStyle()) {
    case core::BrushStyle::Solid:
        painter.fillRect(rect, colorOf(shape.brushColor()));
        break;
    case core::BrushStyle::Cross:
        // The hatch starts at each block's own corner, as it does on a
        // control of its own.
        painter.setBrushOrigin(rect.topLeft());
        painter.fillRect(rect, QBrush(colorOf(shape.brushColor()), Qt::CrossPattern));
        // The painter is shared by the controls that follow, so the origin goes back to the
        // default.
        painter.setBrushOrigin(0, 0);
        break;
    case core::BrushStyle::Clear:
        break;
    }
    if (shape.penColor().set) {
        painter.setPen(QPen(colorOf(shape.penColor()), 1));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size. For a shape
        // at left 5 and 10 wide, the width passed is 9 and the outline covers pixels 5 to 14,
        // inside the shape.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
    }
}

void FormView::paintPicture(QPainter& painter, const core::Picture& picture) const {
    // The art id is the index into the set, so ids must stay below core::ArtCount.
    const ui::Bitmap& bitmap = art_[static_cast<int>(picture.art())];
    if (bitmap.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return;
    const QRect rect(picture.x(), picture.y(), picture.width(), picture.height());
    // Stretched, the pixmap is made in the control's size and needs no clip. Otherwise it keeps
    // its own size and the clip cuts it: a 60 by 60 bitmap in a 40 by 40 control shows its top
    // left 40 by 40.
    if (picture.stretch()) {
        painter.drawPixmap(rect.topLeft(), bitmap.pixmap(rect.size(), picture.transparent()));
        return;
    }
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.drawPixmap(rect.topLeft(), bitmap.pixmap(bitmap.size(), picture.transparent()));
    painter.restore();
}

void FormView::paintLabel(QPainter& painter, const core::Label& label) const {
    const ui::TextBlock& block = text(label);
    if (!ui::TextBlock::covers(block.text()))
        return;
    const QRect rect(QPoint(label.x(), label.y()), block.size());
    // A caption is drawn only within its own measure, as on a control of its own.
    painter.setClipRect(rect);
    painter.setPen(QPen(colorOf(label.color()), 1));
    block.draw(painter, QRectF(rect),
               label.alignment() == core::Align::HCenter ? Qt::AlignHCenter : Qt::AlignLeft);
    // Without this the controls painted after the label would be cut to its rectangle.
    painter.setClipping(false);
}

void FormView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Later controls cover earlier ones, so the order matters. The casts below rely on kind()
    // naming the control's real type.
    for (const core::Control* control : shown_->controls().inOrder()) {
        if (!control->isVisible())
            continue;
        switch (control->kind()) {
        case core::Kind::Shape:
            paintShape(painter, static_cast<const core::Shape&>(*control));
            break;
        case core::Kind::Picture:
            paintPicture(painter, static_cast<const core::Picture&>(*control));
            break;
        case core::Kind::Label:
            paintLabel(painter, static_cast<const core::Label&>(*control));
            break;
        }
    }
}

} // namespace game
