// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDir>
#include <QImage>

namespace skarrow::draw {

// A sheet for judging the art by eye: every picture read back from dir at its
// own size, then keyed and scaled to the size the game shows it, over the game's
// grey and over black (also magnified), plus mock-ups of the Ready Room and of
// a game window.
QImage contactSheet(const QDir& dir);

} // namespace skarrow::draw
