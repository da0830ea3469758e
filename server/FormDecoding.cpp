// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/FormDecoding.h"

#include "common/AsciiText.h"

namespace scores {

// An empty body gives an empty list, not nullopt.
std::optional<std::vector<FormField>> decodeForm(std::string_view body) {
    std::vector<FormField> fields;
    while (!body.empty()) {
        const std::size_t amp = body.find('&');
        const std::string_view piece = body.substr(0, amp);
        body = amp == std::string_view::npos ? std::string_view{} : body.substr(amp + 1);
        if (piece.empty()) {
            continue;
        }
        // Splitting comes before decoding, so an encoded '&' or '=' stays part of the text. Only
        // the first '=' divides: "a=b=c" is name "a" with value "b=c".
        const std::size_t eq = piece.find('=');
        using common::ascii::PercentText;
        auto name = common::ascii::percentDecoded(piece.substr(0, eq), PercentText::Form);
        auto value = common::ascii::percentDecoded(
            eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1),
            PercentText::Form);
        // One bad escape rejects the whole form, including the fields already decoded.
        if (!name || !value) {
            return std::nullopt;
        }
        fields.push_back({std::move(*name), std::move(*value)});
    }
    return fields;
}

} // namespace scores
