// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Latin1.h"

#include <string>
#include <string_view>

// Names arrive as the game's 8-bit Latin-1 bytes and are stored that way; the
// page and the JSON are UTF-8, so every name passes through here on its way out.
namespace scores::latin1 {

// The key under which a user name is registered: folded as the game matches
// its score file sections.
using store::latin1::foldCase;

// UTF-8 text for an HTML element or attribute value: & < > " ' as entities.
// Two names that differ show differently: a blank that HTML would drop or join
// (at either end, or after another) shows as U+2423, and a byte that shows as
// nothing or as a blank (C0, DEL, C1, the no-break space, the soft hyphen) as
// its hex between U+2039 and U+203A, such as "\u2039AD\u203A".
std::string toHtml(std::string_view latin1);

// A JSON string literal, quotes included, in UTF-8; control bytes, the no-break
// space and the soft hyphen as \u00XX, so that they show in the text.
std::string toJson(std::string_view latin1);

} // namespace scores::latin1
