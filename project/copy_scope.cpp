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
  std::vector<split::Piece> pieces = scope == CopyScope::sentence
                                         ? split::pieces_sentence(body)
                                         : tessomar_common::card_text::pieces_by(body, "\n\n");
  // Positions count characters, so the pieces are found among characters, in body order, so a
  // sentence that occurs twice is matched at its own place.
  std::u32string chars = utf8::to_u32(body);
  std::size_t p = *char_pos;
  std::size_t from = 0;
  const split::Piece* last = nullptr;
  for (const split::Piece& piece : pieces) {
    std::u32string wanted = utf8::to_u32(piece.text);
    std::size_t a = chars.find(wanted, from);
    if (a == std::u32string::npos) continue;
    std::size_t b = a + wanted.size();
    if (p < b) {
      const split::Piece& answer = p < a && last ? *last : piece;
      return Cut{answer.text, scope};
    }
    last = &piece;
    from = b;
  }
  if (!last) return Cut{std::move(trimmed), CopyScope::card};
  return Cut{last->text, scope};
}

}  // namespace tessomar_project::copy_scope
