// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPushButton>
#include <functional>

namespace ui {

// A flat push button that never takes the keyboard focus; "\r\n" in its
// caption starts a new centred line. The click handler runs through ui::guarded.
class Button : public QPushButton {
public:
    Button(QWidget* parent, const QString& name, QRect geometry, const QString& caption);

    QString caption() const { return caption_; }
    void setCaption(const QString& caption);
    void onClick(std::function<void()> handler);

private:
    QString caption_;
};

} // namespace ui
