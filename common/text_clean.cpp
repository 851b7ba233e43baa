/*
 * Decodes text one character at a time, swaps it by the caller's rule and encodes it again; since
 * a rule returns exactly one character, the character count holds while the byte count may change.
 */
#include "common/text_clean.h"

#include "common/utf8.h"

namespace tessomar_common {

namespace {

bool invisible_format(char32_t c) {
  // U+200C and U+200D fall in the gap between 0x200B and 0x200E, so joined emoji stay whole.
  return c == 0x061C || c == 0x180E || c == 0x200B || c == 0x200E || c == 0x200F ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB);
}

template <class Map>
std::string map_chars(std::string_view text, Map map) {
  std::string out;
  // Only a first guess: a one-byte tab becomes a three-byte ␣.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) utf8::append(out, map(utf8::next(text, i)));
  return out;
}

}  // namespace

std::string clean_label(std::string_view text) {
  return map_chars(text, [](char32_t c) { return utf8::is_control(c) ? U'␣' : c; });
}

std::string displayable(std::string_view text) {
  return map_chars(text, [](char32_t c) {
    if (c == 0x200C || c == 0x200D) return c;
    return utf8::is_control(c) || invisible_format(c) ? U'·' : c;
  });
}

std::string in_quotes(std::string_view text) {
  return map_chars(text, [](char32_t c) {
    if (utf8::is_control(c)) return U'␣';
    switch (c) {
      case U'\u201C': return U'\u2018';
      case U'\u201D': return U'\u2019';
      case U'\u300C': return U'\u300E';
      case U'\u300D': return U'\u300F';
      default: return c;
    }
  });
}

}  // namespace tessomar_common
