// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QSize>
#include <QWidget>

namespace ui {

enum class Frame {
    None,  // borderless, no title bar
    Fixed, // single fixed border, a title bar with the caption and no buttons
};

// A top-level window of the game: fixed client size, centred on the screen
// when first shown, with the show and close-request hooks of its class.
// Hooks run through ui::guarded.
class Form : public QWidget {
    Q_OBJECT
public:
    Form(Frame frame, const QString& caption, QSize clientSize, QColor background);

    void setVisible(bool visible) override;

protected:
    // Every time the window becomes visible.
    virtual void FormShow() {}
    // Any request to close the window; clear canClose to refuse it.
    virtual void FormCloseQuery(bool& canClose) { (void)canClose; }
    // Left, right or middle button pressed or released anywhere on the window,
    // over any control that passes mouse events on.
    virtual void FormMouseDown(Qt::MouseButton button) { (void)button; }
    virtual void FormMouseUp(Qt::MouseButton button) { (void)button; }
    virtual void FormKeyUp(int key) { (void)key; }

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    bool placed_ = false;
};

// Centre of the primary screen's available area for a window of this size.
QPoint centredPosition(QSize size);

} // namespace ui
