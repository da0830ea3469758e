// SPDX-License-Identifier: GPL-3.0-or-later
#include "Art.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares the resource's init function in the scope it is
// used in, so it has to be called outside any namespace.
static void registerArtResource() {
    Q_INIT_RESOURCE(skarrow_art);
}

namespace skarrow {

void initArt() {
    // Qt also registers the resource from a static initialiser in the object
    // file it links into every executable; registering twice is a no-op, and
    // this call keeps the art present whatever the linker decides to keep.
    registerArtResource();
}

} // namespace skarrow
