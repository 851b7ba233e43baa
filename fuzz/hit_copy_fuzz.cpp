// Copying a search hit: the card's text read from the companion's `show` answer, the place of the
// hit found in it from the snippet and the matched text the search gave, and the piece around that
// place. Whatever the inputs, the piece copied is a piece of the card's text.

#include <optional>
#include <string>
#include <string_view>

#include "common/utf8.h"
#include "desktop/studio/hit_copy.h"
#include "fuzz/fuzz_input.h"
#include "project/copy_scope.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace utf8 = tessomar_common::utf8;
  using tsm_fuzz::require;
  tsm_fuzz::Input in(data, size);
  const std::size_t match = static_cast<std::size_t>(in.number() % 4096);
  const bool has_match = (in.byte() & 1) != 0;
  const std::string_view snippet = in.text();
  const std::string_view matched = in.text();
  const std::string_view answer = in.rest();
  const std::optional<std::string> shown = tessomar_desktop::studio::show_answer_text(answer);
  if (shown) require(utf8::is_valid(*shown), "a card's text from the answer is UTF-8");
  // The search's texts arrive as UTF-8 too.
  if (!utf8::is_valid(snippet) || !utf8::is_valid(matched)) return 0;
  const std::string body = shown ? *shown : utf8::lossy(answer);
  const std::optional<std::size_t> anchor = tessomar_desktop::studio::hit_anchor(
      body, snippet, has_match ? std::optional<std::size_t>(match) : std::nullopt, matched);
  if (anchor && !has_match) require(*anchor <= utf8::count_chars(body), "the hit lies inside the card");
  namespace copy_scope = tessomar_project::copy_scope;
  for (copy_scope::CopyScope scope : {copy_scope::CopyScope::sentence, copy_scope::CopyScope::paragraph,
                                      copy_scope::CopyScope::card}) {
    const copy_scope::Cut cut = copy_scope::cut_by_scope(body, anchor, scope);
    require(body.find(cut.text) != std::string::npos, "the piece copied is a piece of the card");
  }
  return 0;
}
