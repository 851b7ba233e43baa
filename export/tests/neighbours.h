#pragma once
// The kinds of text that meet at a line break of the source in Chinese and English paragraphs,
// for the tables of the lowering's and the PDF's tests.

#include <string>
#include <vector>

namespace exporter::neighbours {

struct Piece {
  std::string left;   // as written before the break
  std::string right;  // as written after it
  bool chinese;       // a Chinese character, or a mark that is Chinese by its code point or its neighbours
  bool delimited = false;  // emphasis: written straight against another, its delimiters would run together
};

inline std::vector<Piece> pieces() {
  std::vector<Piece> out = {
      {"\u4e2d", "\u6587", true},
      // Shared marks, Chinese by the character on their other side; doubled, by themselves.
      {"\u8bf4\u201c", "\u201c\u8bf4", true},
      {"\u8bf4\u201d", "\u201d\u8bf4", true},
      {"\u8bf4\u2018", "\u2018\u8bf4", true},
      {"\u8bf4\u2019", "\u2019\u8bf4", true},
      {"\u2014\u2014", "\u2014\u2014", true},
      {"\u2026\u2026", "\u2026\u2026", true},
      {"Typst", "LaTeX", false},
      {"7", "2024", false},
      {"$x$", "$y$", false},
      {"`code`", "`c`", false},
      {"**\u5f3a\u8c03**", "**\u5f3a\u8c03**", true, true},
      {"**bold**", "**bold**", false, true},
      {"*\u8239\u592b*", "*\u8001\u5468*", true, true},
      {"*it*", "*it*", false, true},
      {"[\u94fe\u63a5](https://e.org)", "[\u94fe\u63a5](https://e.org)", true},
      {"[link](https://e.org)", "[link](https://e.org)", false},
  };
  // Marks Chinese by their code point.
  for (const char* mark : {"\uff0c", "\u3002", "\u3001", "\uff1b", "\uff1a", "\uff1f", "\uff01", "\uff08", "\uff09",
                           "\u300a", "\u300b", "\u300c", "\u300d"})
    out.push_back({mark, mark, true});
  return out;
}

}  // namespace exporter::neighbours
