/*
 * Runs Typst sources through typst_text and checks two things about each result. The words left
 * must match once runs of spaces are squeezed, which keeps the expected strings short. The
 * character count must match the source, and that is taken from the unsqueezed result.
 */
#include "common/typst_text.h"

#include <gtest/gtest.h>

#include <string>

#include "common/utf8.h"

namespace {

using tessomar_common::typst_text;
namespace utf8 = tessomar_common::utf8;

// The text with each run of spaces shown as one, for reading what is left.
std::string squeezed(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Only spaces merge. A line break ends the run, so two blanked rules on two lines read as " \n
    // \n", with one space for each.
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out.push_back(c);
  }
  return out;
}

TEST(TypstText, KeepsTheWordsAndBlanksTheCode) {
  const struct {
    std::string source;
    std::string shown;  // squeezed
  } cases[] = {
      {"#set page(paper: \"a4\", margin: (x: 2cm))\n#set text(font: \"Noto\", first-line-indent: 2em)\n= \xe6\xa0\x87\xe9\xa2\x98\n",
       " \n \n= \xe6\xa0\x87\xe9\xa2\x98\n"},  // = 标题
      {"\xe6\xad\xa3\xe6\x96\x87#v(0.3em)\xe7\xbb\xad", "\xe6\xad\xa3\xe6\x96\x87 \xe7\xbb\xad"},  // 正文…续
      {"#text(size: 12pt, fill: red)[Hello] world", " Hello world"},
      {"#strong[bold #emph[inner]] end", " bold inner end"},
      {"#show heading: it => [#it.body]\nText", " \nText"},
      {"#let title = [A title]\nText", " \nText"},
      {"#{ let a = \"}\" }after", " after"},
      {"#set text(\n  lang: \"zh\",\n)\nText", " \n \n \nText"},
      {"// a note\nText /* and\nmore */ end", " \nText \n end"},
      {"\\#not code and a\\\nbreak", " #not code and a \nbreak"},
      {"`raw #x` and ```py\nprint(1)\n```", " raw #x and \nprint(1)\n "},
      {"$x + #y$ math", "$x + #y$ math"},
      {"See <intro> and https://example.com a < b", "See and https://example.com a < b"},
      {"#pagebreak()\n#align(center)[\xe5\xb1\x85\xe4\xb8\xad]", " \n \xe5\xb1\x85\xe4\xb8\xad "},  // 居中
      {"#link(\"https://a.b\")[the site]", " the site "},
      {"unclosed #text(size: [", "unclosed "},
  };
  for (const auto& c : cases) {
    // Kept unsqueezed for the count below: "#v(0.3em)" must leave nine spaces, yet squeezed it
    // would look right with any number of them from one up.
    const std::string got = typst_text(c.source);
    EXPECT_EQ(squeezed(got), c.shown) << c.source;
    // Every character stands where it stood in the card.
    EXPECT_EQ(utf8::count_chars(got), utf8::count_chars(c.source)) << c.source;
  }
}

}  // namespace
