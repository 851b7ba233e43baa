#pragma once
// The segmenter's words of a text as the checker's rules read them: places in code points and the
// part-of-speech tag.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>
#include <vector>

namespace tessomar_insight {

struct Word {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string_view tag;  // the segmenter's own table: lives as long as the process
};

// Appends the segmenter's words of `text`, placed from `offset` on.
void tag_into(std::vector<Word>& out, std::u32string_view text, std::size_t offset);

// Whether the word's tag starts with `c` (n, nr and ns all start with n); false for no word.
inline bool tag_starts(const Word* w, char c) { return w != nullptr && !w->tag.empty() && w->tag.front() == c; }

// Whether `word` is one of the words of a rule's list.
template <std::size_t N>
bool in(const std::u32string_view (&list)[N], std::u32string_view word) {
  return std::find(std::begin(list), std::end(list), word) != std::end(list);
}
// Whether `text` starts with one of the words of a rule's list.
template <std::size_t N>
bool starts_with_any(std::u32string_view text, const std::u32string_view (&list)[N]) {
  return std::any_of(std::begin(list), std::end(list),
                     [&](std::u32string_view w) { return text.substr(0, w.size()) == w; });
}

}  // namespace tessomar_insight
