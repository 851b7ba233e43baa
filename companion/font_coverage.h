#pragma once
// Which characters the fonts of a typesetting can show, read from the character maps ("cmap") of
// the font files in its font folders: TrueType and OpenType fonts and collections of them. Typst
// prints a character no font has as an empty box and says nothing, so the stand-in asks here and
// warns the author. A file that is no font, or is damaged, adds nothing; nothing is ever loaded
// beyond the tables named.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessomar_standin {

class FontCoverage {
 public:
  // The characters of every font file directly in the folders (".ttf", ".otf", ".ttc", ".otc").
  static FontCoverage of_folders(const std::vector<std::string>& folders);
  // The characters of one font file's bytes.
  static FontCoverage of_font(std::string_view bytes);

  bool covers(char32_t c) const;
  // The characters of `text` that no font has, each once, in the order they first stand there.
  // Characters that show no glyph of their own (white space, controls, format characters and
  // variation selectors) and the ASCII ones are not asked about.
  std::vector<char32_t> missing(std::string_view text) const;

 private:
  void settle();

  std::vector<std::pair<char32_t, char32_t>> ranges_;  // sorted, merged, inclusive
};

// "ആ U+0D06": a character as a message names it, with its code for a reader whose fonts lack it too.
std::string shown_char(char32_t c);

}  // namespace tessomar_standin
