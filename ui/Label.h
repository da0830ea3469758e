#pragma once

#include <QLabel>

namespace ui {

// A transparent label that sizes itself to its caption. "\r\n" in a caption
// breaks the line. Mouse events pass through to the window unless the label
// swallows them.
class Label : public QLabel {
public:
    Label(QWidget* parent, const QString& name, QPoint topLeft, const QString& caption,
          QColor color = QColor());

    // The caption exactly as set, line breaks included.
    QString caption() const { return caption_; }
    void setCaption(const QString& caption);
    void setTextColor(QColor color);
    void setSwallowsMouse(bool swallow);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString caption_;
};

} // namespace ui
