#pragma once

#include <string>
#include <string_view>

// Names arrive as the game's 8-bit Latin-1 bytes and are stored that way; the
// page and the JSON are UTF-8, so every name passes through here on its way out.
namespace scores::latin1 {

// The key under which a user name is registered: ASCII and Latin-1 capitals
// folded to small letters, as the game matches its score file sections.
std::string foldCase(std::string_view latin1);

// UTF-8 text for an HTML element or attribute value: & < > " ' as entities,
// control bytes (C0, DEL, C1) as U+FFFD so that nothing invisible reaches the page.
std::string toHtml(std::string_view latin1);

// A JSON string literal, quotes included, in UTF-8; control bytes as \u00XX.
std::string toJson(std::string_view latin1);

} // namespace scores::latin1
