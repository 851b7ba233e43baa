// Cutting a card's text: splitting at headings, paragraphs and sentences, the outline, and the
// copy scope around a position. Card bodies are decoded text, so the bytes are read as UTF-8 with
// replacement characters first. Beside crashes, the copy scope is held to the plain reading of its
// rule (find each piece's text in order) on bodies with line feeds, and to its own pieces.

#include <string>

#include "common/utf8.h"
#include "fuzz/fuzz_input.h"
#include "project/copy_scope.h"
#include "project/outline.h"
#include "project/split_text.h"

namespace {

namespace copy_scope = tessomar_project::copy_scope;
namespace split = tessomar_project::split;
namespace utf8 = tessomar_common::utf8;
using tsm_fuzz::require;

// The copy scope as its rule reads: the piece texts found one after another among the body's
// characters. Only meaningful where piece texts are the body's own text (no CR).
copy_scope::Cut by_search(std::string_view body, std::size_t p, copy_scope::CopyScope scope) {
  std::vector<split::Piece> pieces = scope == copy_scope::CopyScope::sentence
                                         ? split::pieces_sentence(body)
                                         : split::pieces(body, split::SplitMode::paragraphs);
  std::u32string chars = utf8::to_u32(body);
  std::size_t from = 0;
  const split::Piece* last = nullptr;
  for (const split::Piece& piece : pieces) {
    std::u32string wanted = utf8::to_u32(piece.text);
    std::size_t a = chars.find(wanted, from);
    if (a == std::u32string::npos) continue;
    if (p < a + wanted.size()) return {p < a && last ? last->text : piece.text, scope};
    last = &piece;
    from = a + wanted.size();
  }
  if (!last) return {std::string(utf8::trim(body)), copy_scope::CopyScope::card};
  return {last->text, scope};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tsm_fuzz::Input in(data, size);
  std::size_t pos = in.byte() * 7;
  std::string body = utf8::lossy(in.rest());

  for (split::SplitMode mode : {split::SplitMode::headings, split::SplitMode::paragraphs, split::SplitMode::sentences}) {
    for (const split::Piece& piece : split::pieces(body, mode))
      require(!piece.text.empty() && utf8::is_valid(piece.title), "a piece has text and a title");
  }
  std::vector<split::Piece> sentences = split::pieces_sentence(body);
  std::vector<split::Span> spans = split::sentence_spans(body);
  require(sentences.size() == spans.size(), "one place per sentence piece");

  for (copy_scope::CopyScope scope : {copy_scope::CopyScope::sentence, copy_scope::CopyScope::paragraph}) {
    copy_scope::Cut cut = copy_scope::cut_by_scope(body, pos, scope);
    if (cut.scope != copy_scope::CopyScope::card) require(body.find(cut.text) != std::string::npos, "a copied piece is card text");
    if (body.find('\r') == std::string::npos) require(cut == by_search(body, pos, scope), "the copy scope follows its rule");
  }

  for (std::string_view format : {"md", "typ"}) {
    for (const auto& section : tessomar_project::outline::sections(body, format))
      require(section.offset <= body.size(), "a heading lies in the body");
  }
  return 0;
}
