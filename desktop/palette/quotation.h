#pragma once
// The quotation block inserted at the editor's caret when the author quotes another card: a quote
// line naming the card, then the card's first line of prose.

#include <string>
#include <string_view>

namespace tessomar_desktop::palette {

// How many characters of the quoted card's first line of prose are kept.
inline constexpr std::size_t kQuotationExcerptChars = 120;

// Two line feeds, "> 引自《title》", a line feed, the excerpt of `body` and a line feed.
std::string quotation_text(std::string_view title, std::string_view body);

}  // namespace tessomar_desktop::palette
