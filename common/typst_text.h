#pragma once
// The text a reader sees in a Typst card, for search, passages, counts and statistics: its markup's
// words, with every character of code, comments, labels and markup marks replaced by one space.
// Line breaks stay, so the result has the card's lines and its characters stand where the card's do
// (positions in characters are the card's own).
//
// Code is what follows "#": set, show, let, import and include rules (to the end of their line, or
// of their brackets when those go on), function calls with their arguments (`#v(0.3em)`,
// `#set page(paper: "a4")`), blocks in braces. A call's content in square brackets is markup again
// and is kept (`#text(size: 12pt)[Hello]` reads "Hello"). Raw text and math are kept as written,
// without their backticks; escapes keep the character they escape.

#include <string>
#include <string_view>

namespace tessomar_common {

// `source` must be valid UTF-8; the result has as many characters as `source`.
std::string typst_text(std::string_view source);

}  // namespace tessomar_common
