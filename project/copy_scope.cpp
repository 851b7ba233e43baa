#include "project/copy_scope.h"

#include <vector>

#include "common/card_text.h"
#include "common/utf8.h"
#include "project/split_text.h"

namespace tessomar_project::copy_scope {

namespace utf8 = tessomar_common::utf8;

Cut cut_by_scope(std::string_view body, std::optional<std::size_t> char_pos, CopyScope scope) {
  std::string trimmed(utf8::trim(body));
  if (scope == CopyScope::card || trimmed.empty() || !char_pos) return Cut{std::move(trimmed), CopyScope::card};
  // The pieces are taken where they lie in the body, with the card's own line ends, rather than
  // searched for by their text: a sentence piece joins its lines with line feeds, which a card
  // with CR LF line ends does not hold, and a search per piece would make long cards quadratic.
  std::vector<split::Span> spans =
      scope == CopyScope::sentence ? split::sentence_spans(body) : tessomar_common::card_text::spans_by(body, "\n\n");
  // The position counts characters; at piece boundaries the byte offset orders alike.
  std::size_t p = utf8::char_to_byte(body, *char_pos);
  auto text = [&](const split::Span& s) { return std::string(body.substr(s.begin, s.end - s.begin)); };
  const split::Span* last = nullptr;
  for (const split::Span& span : spans) {
    if (p < span.end) return Cut{text(p < span.begin && last ? *last : span), scope};
    last = &span;
  }
  if (!last) return Cut{std::move(trimmed), CopyScope::card};
  return Cut{text(*last), scope};
}

}  // namespace tessomar_project::copy_scope
