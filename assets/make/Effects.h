// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPainter>
#include <QPointF>

namespace skarrow::draw {

// Fire and smoke shared by the falling craft, the fireball and the wreck. All
// sizes are in the painter's logical units.

// A ragged ball whose radius wobbles by up to rough (0..1) of radius around
// its circle; seed picks the wobble. Filled with a radial gradient from inner
// to outer and no outline.
void paintBlob(QPainter& p, QPointF centre, double rx, double ry, double rough, unsigned seed,
               QColor inner, QColor outer);

// A column of smoke puffs rising from base towards top, spreading as it rises.
void paintSmoke(QPainter& p, QPointF base, QPointF top, double width, unsigned seed);

// A cluster of flame tongues standing on base, height tall.
void paintFlames(QPainter& p, QPointF base, double width, double height, unsigned seed);

} // namespace skarrow::draw
