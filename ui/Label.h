// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <memory>

namespace ui {

class TextBlock;

// A transparent label that sizes itself to its caption. "\r\n" in a caption
// breaks the line. Mouse events pass through to the window.
//
// The caption is laid out once per change of text or font and that layout
// both sizes and paints the label, pixel for pixel as QLabel would, which
// lays the text out again for every size query and every paint.
class Label : public QLabel {
public:
    Label(QWidget* parent, const QString& name, QPoint topLeft, const QString& caption,
          QColor color = QColor());
    ~Label() override;

    // The caption exactly as set, line breaks included.
    QString caption() const { return caption_; }
    void setCaption(const QString& caption);
    void setTextColor(QColor color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The caption's lines as QPainter::drawText lays them out; null when the
    // label is set up in a way this shortcut does not cover.
    const TextBlock* layout() const;

    QString caption_;
    // The layout of the label's font, laid out again for each new text.
    mutable std::unique_ptr<TextBlock> block_;
};

} // namespace ui
