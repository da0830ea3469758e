// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scores {

struct FormField {
    std::string name;
    std::string value;
};

// Splits an application/x-www-form-urlencoded body at '&' and decodes names and
// values: '+' is a blank, %XX one byte, every other byte itself. Empty pieces are
// skipped and a piece without '=' has an empty value. nullopt when a '%' is not
// followed by two hexadecimal digits.
std::optional<std::vector<FormField>> decodeForm(std::string_view body);

} // namespace scores
