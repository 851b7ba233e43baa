#pragma once
// Sets the interface language for a test and restores it afterwards, and tells which language a
// text shown is in.

#include <cctype>
#include <string_view>

#include "common/utf8.h"
#include "desktop/i18n/i18n.h"

namespace tsm_i18n_test {

// Whether the text holds a Chinese character or a full-width mark.
inline bool has_cjk(std::string_view text) {
  for (char32_t c : tessomar_common::utf8::to_u32(text)) {
    if ((c >= 0x3000 && c <= 0x303F) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xFF00 && c <= 0xFFEF)) return true;
  }
  return false;
}

// Three English words in a row: a sentence, not a name or an address.
inline bool has_english_sentence(std::string_view text) {
  int words = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t letters = 0;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) ++i, ++letters;
    if (letters >= 2) {
      if (++words >= 3) return true;
    } else if (letters == 0) {
      if (i < text.size() && text[i] != ' ' && text[i] != '\'') words = 0;
      ++i;
    } else {
      words = 0;
    }
  }
  return false;
}

class Lang {
 public:
  explicit Lang(bool en) : saved_(i18n::EN.exchange(en)) {}
  ~Lang() { i18n::EN = saved_; }
  Lang(const Lang&) = delete;
  Lang& operator=(const Lang&) = delete;

 private:
  bool saved_;
};

}  // namespace tsm_i18n_test
