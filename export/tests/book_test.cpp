// A work's cards put together as one book for Typst and for pandoc.

#include "export/book.h"

#include <gtest/gtest.h>

namespace {

using exporter::book::Node;
using tessomar_common::CardFormat;

Node card(std::string title, std::string body, CardFormat format, unsigned depth = 0) {
  // Braced initialisers are evaluated from left to right, so the id is built from the title before
  // the title is moved away.
  return Node{"id-" + title, std::move(title), std::move(body), format, false, depth};
}

TEST(Book, EveryBuiltInLayoutAndNoOther) {
  for (std::string_view slug : exporter::book::kLayouts) EXPECT_TRUE(exporter::book::layout_preamble(slug)) << slug;
  // An empty slug stands for "essay". Other slugs must match exactly, so a capital letter or a
  // path finds no layout.
  EXPECT_EQ(exporter::book::layout_preamble(""), exporter::book::layout_preamble("essay"));
  EXPECT_FALSE(exporter::book::layout_preamble("Essay"));
  EXPECT_FALSE(exporter::book::layout_preamble("../book"));
}

// A book is Chinese when it holds at least as many Chinese characters as Latin words: Chinese
// prose with code, formulas and English names in it stays Chinese, an English one quoting a few
// characters stays English, and a book of no words is English.
TEST(Book, LanguageFollowsTheText) {
  // The first text has six Chinese characters against three Latin words at most, the third one
  // against four. The empty text ties at 0 to 0 and is still English, so the at-least rule alone
  // does not decide it.
  const std::pair<const char*, const char*> cases[] = {
      {"\u8239\u592b\u8001\u5468\u7528 `print(x)` \u548c Typst\u3002", "zh-CN"},
      {"\u4e2d\u6587 two", "zh-CN"},
      {"The word \u8239 means boat.", "en"},
      {"", "en"},
      {"$x^2 + y^2$ 12345", "en"},
  };
  for (const auto& [text, lang] : cases) EXPECT_EQ(exporter::book::book_language(text), lang) << text;
}

TEST(Book, TypstCardsGoInFilesOfTheirOwnAndYieldTheirPageSetup) {
  // Depth sets the heading level: the chapter at 0 gets "=", the cards at 1 get "==". The formula
  // card brings its own page setup, which must be taken out of its source and reported by title.
  const std::vector<Node> nodes{
      Node{"f", "\u7b2c\u4e00\u7ae0", "", CardFormat::md, true, 0},
      card("\u5f00\u5934", "# \u5f00\u5934\n\n\u770b[\u8fd9\u91cc](#\u7ed3\u5c3e)\u548c[\u90a3\u91cc](#\u5f00\u5934)\u3002\n", CardFormat::md, 1),
      card("\u516c\u5f0f", "#set page(paper: \"a5\")\n$x^2$\n", CardFormat::typ, 1),
      card("\u7eaf\u6587", "a*b* #c\n", CardFormat::txt, 1),
      card("\u5360\u4f4d", "$\\unknown{x}$ $x$\n", CardFormat::md, 1),
  };
  const exporter::book::TypstBook book = exporter::book::typst_book(nodes);
  ASSERT_EQ(book.pieces.size(), 5u);
  EXPECT_EQ(book.pieces[0].text, "= \u7b2c\u4e00\u7ae0\n");
  EXPECT_EQ(book.pieces[2].node, 2u);
  // The file number is the node's position counted from 1, so node 2 is written to "cards/3.typ".
  EXPECT_EQ(book.pieces[2].file, "cards/3.typ");
  EXPECT_EQ(book.pieces[2].source.find("set page("), std::string::npos);
  EXPECT_NE(book.pieces[2].text.find("== \u516c\u5f0f"), std::string::npos);
  EXPECT_NE(book.pieces[3].text.find("a\\*b\\* \\#c"), std::string::npos);
  EXPECT_EQ(book.page_setup_yielded, std::vector<std::string>{"\u516c\u5f0f"});
  // The card's other link names its own heading, so only the link without a target is listed.
  EXPECT_EQ(book.dangling_anchors, std::vector<std::string>{"#\u7ed3\u5c3e"});
  EXPECT_EQ(book.unrendered_formulas, std::vector<std::string>{"\u5360\u4f4d\uff1a\\unknown{x}"});

  // Passing 2 leaves out the include of the Typst card's file; the call without a list, below, has
  // it.
  const std::string main = exporter::book::main_file("PRE\n", book, {2});
  EXPECT_TRUE(main.starts_with("PRE\n"));
  EXPECT_EQ(main.find("cards/3.typ"), std::string::npos);
  EXPECT_NE(exporter::book::main_file("", book).find("#include \"cards/3.typ\""), std::string::npos);
}

TEST(Book, MarkdownNamesTheTypstCardsItCannotCarry) {
  const std::vector<Node> nodes{
      card("\u5f00\u5934", "\u7b2c\u4e00\u53e5\u3002", CardFormat::md),
      card("\u7eaf\u6587", "# not a heading\nline two", CardFormat::txt),
      card("\u516c\u5f0f", "$x$", CardFormat::typ),
  };
  const exporter::book::MarkdownBook book = exporter::book::markdown_book(nodes);
  EXPECT_EQ(book.typst_cards, std::vector<std::string>{"\u516c\u5f0f"});
  // The Typst card leaves no heading behind. The plain text has its "#" escaped, and its line
  // break becomes a hard break through two trailing spaces.
  EXPECT_EQ(book.text, "# \u5f00\u5934\n\n\u7b2c\u4e00\u53e5\u3002\n\n# \u7eaf\u6587\n\n\\# not a heading  \nline two\n");
  // White space is not counted but markup is: "# not a heading" gives 12 and "line two" 7, which
  // makes 19. The Typst card counts too, with the 3 characters of "$x$"; titles do not.
  EXPECT_EQ(exporter::book::visible_chars(nodes), 4u + 19u + 3u);
}

}  // namespace
