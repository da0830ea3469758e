// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <functional>
#include <optional>
#include <vector>

namespace skarrow::draw {

// One picture of the game: its file name, how it is drawn, the size the game
// shows it at (for the contact sheet) and its transparent colour, if it has one.
struct Entry {
    const char* file;
    std::function<QImage()> paint;
    QSize shown;
    std::optional<QRgb> key;
};

// Every picture, in the order the contact sheet lays them out. back.jpg is
// painted here too, as an RGB image; the writer encodes it.
std::vector<Entry> catalogue();

} // namespace skarrow::draw
