// SPDX-License-Identifier: GPL-3.0-or-later
#include "Catalogue.h"

#include "Base.h"
#include "Craft.h"
#include "Fireball.h"
#include "Keyed.h"
#include "Ladder.h"
#include "Logo.h"
#include "Photo.h"
#include "Soldier.h"

namespace skarrow::draw {

// Builds the table that ties each output file name to the function that paints it, the size the
// game shows it at and its key colour. No picture is painted here: the entries hold callables, and
// craftFrame and fireball sit in lambdas because paint takes no arguments. The shown size can
// differ from the painted one, as with base.bmp, painted 150 x 40 but listed as 150 x 47.
std::vector<Entry> catalogue() {
    const QSize craft(65, 35);
    const QSize blast(65, 45);
    return {
        {"back.jpg", photograph, QSize(225, 113), std::nullopt},
        {"logo.bmp", logo, QSize(75, 97), Black},
        {"img0.bmp", [] { return craftFrame(0); }, craft, Black},
        {"img1.bmp", [] { return craftFrame(1); }, craft, Black},
        {"img2.bmp", [] { return craftFrame(2); }, craft, Black},
        {"img3.bmp", [] { return craftFrame(3); }, craft, Black},
        {"imgD1.bmp", craftHeadOn, craft, White},
        {"imgD2.bmp", craftFacingLeft, craft, White},
        {"imgD3.bmp", craftRolling, craft, White},
        {"imgB0.bmp", [] { return fireball(0); }, blast, White},
        {"imgB1.bmp", [] { return fireball(1); }, blast, White},
        {"imgB2.bmp", [] { return fireball(2); }, blast, White},
        {"imgB3.bmp", [] { return fireball(3); }, blast, White},
        {"imgD.bmp", craftWreck, craft, White},
        {"base.bmp", desertBase, QSize(150, 47), White},
        {"lad.bmp", ropeLadder, QSize(18, 51), Black},
        {"s.bmp", standingSoldier, QSize(25, 35), White},
        {"sc.bmp", climbingSoldier, QSize(25, 35), White},
    };
}

} // namespace skarrow::draw
