#pragma once
// The working copy the readers of a card's marks share (typst_text, markdown_text): the card's
// characters, and the text being made from them, where each character of a mark becomes one space
// and line breaks stay, so positions stay the card's own.

#include <cstddef>
#include <string>
#include <utility>

namespace tessomar_common {

inline bool ascii_letter(char32_t c) { return (c | 0x20) >= U'a' && (c | 0x20) <= U'z'; }
// `snake_case` is one word; between Chinese characters `_` is the author's emphasis.
inline bool ascii_word_char(char32_t c) { return c < 0x80 && (ascii_letter(c) || (c >= U'0' && c <= U'9')); }

class BlankedText {
 protected:
  explicit BlankedText(std::u32string text) : t_(std::move(text)), out_(t_) {}

  char32_t at(std::size_t i) const { return i < t_.size() ? t_[i] : U'\0'; }
  // The characters [from, to) become spaces, line breaks excepted.
  void blank(std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to && i < t_.size(); ++i) {
      if (t_[i] != U'\n') out_[i] = U' ';
    }
  }

  std::u32string t_;
  std::u32string out_;
};

}  // namespace tessomar_common
