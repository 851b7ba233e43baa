#pragma once
// The text a reader sees in a card, for search, passages and the chat: the card's words, with every
// character of a mark replaced by one space. Line breaks stay and the result has as many characters
// as the card, so positions counted in characters are the card's own.
//
// A heading line keeps its heading marks (Markdown's `#`, Typst's `=`): they are what tells a
// reader of the result that the line names a part rather than saying something. Everything else a
// reader does not see goes: list, task and quotation markers, emphasis and strikethrough marks,
// code backticks and fences, link and image brackets with their targets, footnote marks, HTML tags,
// table rules and pipes, thematic breaks; a Typst card's code as `typst_text` describes.

#include <string>
#include <string_view>

#include "common/card_format.h"

namespace tessomar_common {

// `source` must be valid UTF-8; the result has as many characters as `source`.
std::string markdown_text(std::string_view source);

// Whether shown_text gives `source` back as it is, told from one look at its bytes: true only when
// it does, though it may also give back some texts this says false of.
bool shown_as_written(std::string_view source, CardFormat format);

// The text shown by a card of `format`: Markdown through markdown_text, Typst through typst_text,
// plain text as it is. Text that is not valid UTF-8 comes back unchanged.
std::string shown_text(std::string_view source, CardFormat format);

// The words of `shown_text` as a short glimpse shows them: the spaces that stand for marks are
// dropped, the written spaces kept ("- **重要**的 x" gives " 重要的 x").
std::string shown_words(std::string_view source, CardFormat format);

}  // namespace tessomar_common
