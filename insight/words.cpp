/*
 * Places the segmenter's words in code points: the text goes to the segmenter as UTF-8, and each
 * word's character count moves a running position on from `offset`.
 */
#include "insight/words.h"

#include <string>

#include "common/utf8.h"
#include "segment/segmenter.h"

namespace tessomar_insight {

namespace utf8 = tessomar_common::utf8;

void tag_into(std::vector<Word>& out, std::u32string_view text, std::size_t offset) {
  const std::string bytes = utf8::from_u32(text);
  std::size_t at = offset;
  for (const auto& w : tessomar_segment::segmenter().tag(bytes)) {
    const std::size_t n = utf8::count_chars(w.text);
    out.push_back({at, at + n, w.tag});
    at += n;
  }
}

}  // namespace tessomar_insight
