#include "common/shown_text.h"

#include <gtest/gtest.h>

#include <string>

#include "common/typst_text.h"
#include "common/utf8.h"

namespace {

using tessomar_common::CardFormat;
using tessomar_common::shown_text;
using tessomar_common::typst_text;
namespace utf8 = tessomar_common::utf8;

// The text with each run of spaces shown as one, for reading what is left.
std::string squeezed(const std::string& text) {
  std::string out;
  for (char c : text) {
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
      {"\xe7\x9a\x84*\xe9\x93\x9c\xe6\xa1\x86*\xe9\x87\x8c _soft_ snake_case", "\xe7\x9a\x84 \xe9\x93\x9c\xe6\xa1\x86 \xe9\x87\x8c soft snake_case"},  // 的*铜框*里
      {"- one\n+ two\n  3. three\n/ Term: meaning", " one\n two\n three\n Term meaning"},
      {"a~b", "a b"},
  };
  for (const auto& c : cases) {
    const std::string got = typst_text(c.source);
    EXPECT_EQ(squeezed(got), c.shown) << c.source;
    // Every character stands where it stood in the card.
    EXPECT_EQ(utf8::count_chars(got), utf8::count_chars(c.source)) << c.source;
  }
}

TEST(ShownText, AsWrittenOnlyWhenNothingIsBlanked) {
  // Long enough that the bytes are looked at in blocks, with a mark in the middle of one and in
  // the bytes past the last whole block.
  std::string prose;
  for (int i = 0; i < 40; ++i) prose += "窗外的雨很细，\n";
  const struct {
    std::string source;
    bool as_written;
  } cases[] = {
      {prose, true},
      {prose.substr(0, 286) + "*" + prose.substr(286), false},
      {prose + "雨_", false},
      {"窗外的雨，很细。\n\n第2章 1 2 3 真的好", true},
      {"  缩进的行\t和空格  \n", true},
      {"1. 列表", false},
      {"> 引文", false},
      {"看*窗外*", false},
      {"<b>红</b>", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown_as_written(c.source, CardFormat::md), c.as_written) << c.source;
    if (c.as_written) {
      EXPECT_EQ(shown_text(c.source, CardFormat::md), c.source) << c.source;
    }
  }
  EXPECT_TRUE(shown_as_written("**x**", CardFormat::txt));
}

TEST(ShownText, MarkdownKeepsTheWordsAndBlanksTheMarks) {
  const struct {
    std::string source;
    std::string shown;  // squeezed
  } cases[] = {
      {"1. 在机场买一本地图册\n2. 到了旅馆", " 在机场买一本地图册\n 到了旅馆"},
      {"- 甲\n  * 乙\n+ 丙", " 甲\n 乙\n 丙"},
      {"> 他说：\n> > 走吧。", " 他说：\n 走吧。"},
      {"- [ ] 买纸\n- [x] 写信", " 买纸\n 写信"},
      {"看**窗外**的雨，*很*细，__真__的_好_。", "看 窗外 的雨， 很 细， 真 的 好 。"},
      {"snake_case stays, 2 * 3 too", "snake_case stays, 2 * 3 too"},
      {"~~旧~~新 and `code *x*` here", " 旧 新 and code *x* here"},
      {"见[这一页](https://a.b/c \"题\")和![图](x.png)。", "见 这一页 和 图 。"},
      {"[参考][r] 在此\n[r]: https://a.b", " 参考 在此\n "},
      {"脚注[^1]。\n[^1]: 说明", "脚注 。\n 说明"},
      {"<https://a.b> and <span class=\"x\">红</span><!-- 注 -->", " https://a.b and 红 "},
      {"\\*不是强调\\*", " *不是强调 *"},
      {"```python\nprint(1)\n```\n正文", " \nprint(1)\n \n正文"},
      {"上文\n\n---\n\n* * *\n下文", "上文\n\n \n\n \n下文"},
      {"| 甲 | 乙 |\n|---|:-:|\n| 1 | 2 |", " 甲 乙 \n \n 1 2 "},
      {"# 标题 **重**\n正文", "# 标题 重 \n正文"},
      {"公式 $a_1 * b_2$ 保留", "公式 $a_1 * b_2$ 保留"},
  };
  for (const auto& c : cases) {
    const std::string got = shown_text(c.source, CardFormat::md);
    EXPECT_EQ(squeezed(got), c.shown) << c.source;
    EXPECT_EQ(utf8::count_chars(got), utf8::count_chars(c.source)) << c.source;
    EXPECT_TRUE(!shown_as_written(c.source, CardFormat::md) || got == c.source) << c.source;
  }
}

TEST(ShownText, EachFormatByItsOwnReader) {
  EXPECT_EQ(shown_text("**x** #strong[y]", CardFormat::txt), "**x** #strong[y]");
  EXPECT_EQ(squeezed(shown_text("**x** #strong[y]", CardFormat::typ)), " x y ");
  const std::string invalid = "**\xff**";
  EXPECT_EQ(shown_text(invalid, CardFormat::md), invalid);
}

}  // namespace

namespace {

TEST(ShownText, AGlimpseDropsTheBlanksOfTheMarksAndKeepsTheAuthorsSpaces) {
  struct Case {
    const char* source;
    CardFormat format;
    const char* want;
  } cases[] = {
      // The space written after a list or quotation marker is the author's: a reader trims it.
      {"- **重要**的 x", CardFormat::md, " 重要的 x"},
      {"> 引文里有 *强调* 和 `代码`", CardFormat::md, " 引文里有 强调 和 代码"},
      {"# 标题\n正文", CardFormat::md, "# 标题\n正文"},
      {"plain **stays**", CardFormat::txt, "plain **stays**"},
  };
  for (const Case& c : cases) EXPECT_EQ(tessomar_common::shown_words(c.source, c.format), c.want) << c.source;
}

}  // namespace
