// SPDX-License-Identifier: GPL-3.0-or-later
#include "Form.h"

#include "Errors.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

namespace ui {

// Translates Qt's window events into virtual hooks that subclasses override, running each through
// guarded so that a std::exception ends in an error box instead of unwinding into Qt. The first
// show also places the window, before Qt maps it.
Form::Form(Frame frame, const QString& caption, QSize clientSize, QColor background)
    : QWidget(nullptr) {
    if (frame == Frame::None)
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    else
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(caption);
    setFixedSize(clientSize);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, background);
    setPalette(pal);
    setAutoFillBackground(true);
}

// A size of 800x600 in an area of 1920x1040 at (0, 0) gives (560, 220). Without a screen the
// result is the origin.
QPoint centredPosition(QSize size) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QRect area = screen->availableGeometry();
    return area.topLeft() +
           QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2);
}

void Form::setVisible(bool visible) {
    // Nothing centres a window without a window manager: place it ourselves.
    if (visible && !placed_) {
        // Set once and not cleared, so hiding and showing again keeps the position the player
        // chose.
        placed_ = true;
        move(centredPosition(size()));
    }
    QWidget::setVisible(visible);
}

void Form::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore from minimised, and do not
    // run FormShow.
    if (!event->spontaneous())
        guarded([this] { FormShow(); });
}

void Form::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    // If the hook throws before clearing canClose, the error is shown and the window still closes.
    guarded([&] { FormCloseQuery(canClose); });
    if (canClose)
        event->accept();
    else
        event->ignore();
}

void Form::mousePressEvent(QMouseEvent* event) {
    guarded([&] { FormMouseDown(event->button()); });
}

void Form::mouseReleaseEvent(QMouseEvent* event) {
    guarded([&] { FormMouseUp(event->button()); });
}

void Form::keyReleaseEvent(QKeyEvent* event) {
    // X11 sends a release for every repeat of a held key; only the real one counts.
    if (!event->isAutoRepeat())
        guarded([&] { FormKeyUp(event->key()); });
    QWidget::keyReleaseEvent(event);
}

} // namespace ui
