#include "Label.h"

#include <QMouseEvent>

namespace ui {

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

void Label::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void Label::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

} // namespace ui
