/*
 * Checks the text and navigation helpers behind the tree and the editor by handing them plain
 * values and comparing what they return with literals. No case builds a widget or shares state
 * with another, so they can run in any order. The navigation helpers return a description of the
 * move, such as an id or a kind with its target, and leave acting on it to the caller.
 */
#include <gtest/gtest.h>

#include "desktop/tree_cursor.h"

using namespace tessomar_desktop::logic;

TEST(TreeCursor, NumbersForDisplay) {
  EXPECT_EQ(千分位(0), "0");
  EXPECT_EQ(千分位(999), "999");
  EXPECT_EQ(千分位(1000), "1,000");
  EXPECT_EQ(千分位(100000), "100,000");
  EXPECT_EQ(千分位(1234567), "1,234,567");

  struct Case {
    std::uint64_t n;
    const char* en;
    const char* zh;
  };
  // Rounding can carry into the next form: 999950 is 999.95K, which would round to 1000.0K, so it
  // becomes 1.0M. In Chinese, 999949 is 99.9949 万, which rounds to 100 and drops its decimal,
  // while 999499 stays at 99.9 万.
  const Case cases[] = {
      {0, "0", "0"},
      {9999, "9,999", "9,999"},
      {10000, "10.0K", "1.0 万"},
      {12345, "12.3K", "1.2 万"},
      {999949, "999.9K", "100 万"},
      {999499, "999.5K", "99.9 万"},
      {999950, "1.0M", "100 万"},
      {2500000, "2.5M", "250 万"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(字数简写(c.n, true), c.en) << c.n;
    EXPECT_EQ(字数简写(c.n, false), c.zh) << c.n;
  }
}

TEST(TreeCursor, CursorAndSidewaysKeys) {
  const std::vector<std::string> rows = {"a", "b", "c"};
  EXPECT_EQ(树光标移动(rows, std::nullopt, true), std::optional<std::string>("a"));
  EXPECT_EQ(树光标移动(rows, std::string("c"), true), std::nullopt);
  EXPECT_EQ(树光标移动(rows, std::string("a"), false), std::nullopt);
  // An id that is not among the rows counts as no cursor: going back enters at the last row, going
  // forward at the first. The ends do not wrap.
  EXPECT_EQ(树光标移动(rows, std::string("zz"), false), std::optional<std::string>("c"));
  EXPECT_EQ(树光标移动(rows, std::string("a"), true), std::optional<std::string>("b"));
  EXPECT_EQ(树光标移动({}, std::nullopt, true), std::nullopt);

  using K = 树横向::Kind;
  const std::optional<std::string> cur("f"), parent("p"), none;
  EXPECT_EQ(树横向走(none, true, true, parent, true), 树横向{});
  EXPECT_EQ(树横向走(cur, true, true, parent, true), (树横向{K::expand, "f"}));
  EXPECT_EQ(树横向走(cur, true, false, parent, true), 树横向{});   // expanded folder
  EXPECT_EQ(树横向走(cur, false, false, parent, true), 树横向{});  // a file
  EXPECT_EQ(树横向走(cur, true, false, parent, false), (树横向{K::collapse, "f"}));
  // Left on a folder already collapsed climbs to the parent; an expanded one collapses first.
  EXPECT_EQ(树横向走(cur, true, true, parent, false), (树横向{K::to_parent, "p"}));
  EXPECT_EQ(树横向走(cur, false, false, none, false), 树横向{});  // top-level file

  using N = 顺序相邻卡::Kind;
  // The blank entries are never landed on: forward from "a" gives "b", and back from "a" finds no
  // neighbour.
  const std::vector<std::string> ids = {"", "a", "", "b", ""};
  EXPECT_EQ(顺序相邻(ids, std::string("a"), true), (顺序相邻卡{N::found, "b"}));
  EXPECT_EQ(顺序相邻(ids, std::string("b"), true), (顺序相邻卡{N::no_neighbour, ""}));
  EXPECT_EQ(顺序相邻(ids, std::string("a"), false), (顺序相邻卡{N::no_neighbour, ""}));
  EXPECT_EQ(顺序相邻(ids, std::nullopt, false), (顺序相邻卡{N::found, "b"}));
  EXPECT_EQ(顺序相邻(ids, std::nullopt, true), (顺序相邻卡{N::found, "a"}));
  // Unlike the tree cursor, an unknown id is reported as such and does not enter from an end.
  EXPECT_EQ(顺序相邻({}, std::string("a"), true), (顺序相邻卡{N::not_in_list, ""}));
  EXPECT_EQ(顺序相邻(ids, std::string("x"), true), (顺序相邻卡{N::not_in_list, ""}));
}

TEST(TreeCursor, CaretLineAndTab) {
  EXPECT_EQ(光标所在那一行("ab\n\ncd", 3), (std::pair<std::size_t, std::string_view>{3, ""}));
  // The offset returned is where the line starts; the "\n" is left out but a "\r" before it stays.
  EXPECT_EQ(光标所在那一行("ab\r\ncd", 1), (std::pair<std::size_t, std::string_view>{0, "ab\r"}));
  // A caret past the end is taken as the end, so 99 lands on the last line, which starts at 3.
  EXPECT_EQ(光标所在那一行("ab\ncd", 99), (std::pair<std::size_t, std::string_view>{3, "cd"}));
  EXPECT_EQ(光标所在那一行("", 0), (std::pair<std::size_t, std::string_view>{0, ""}));

  struct Case {
    const char* line;
    std::uint8_t kind;
  };
  // Kind 1 is a list item, 2 another block marker, 0 anything else. A list marker counts only with
  // a space after it, and leading blanks, the full-width one included, are skipped.
  const Case cases[] = {
      {"\u3000- word", 1}, {"-word", 0},   {"1)a", 0},     {"1) a", 1},     {"12. item", 1},
      {"```rust", 2},      {"> word", 2},  {"**bold**", 0}, {"# h", 2},      {"  \t\u3000", 0},
      {"", 0},             {"* x", 1},     {"~~~", 2},     {"``", 0},       {"1.", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(这一行按tab该干什么(c.line), c.kind) << c.line;
}

TEST(TreeCursor, TypstCards) {
  Card typ;
  typ.id = "t";
  typ.format = "typ";
  Card md;
  md.id = "m";
  md.format = "md";
  const std::vector<Card> cards = {typ, md};
  EXPECT_TRUE(is_typ_card(std::string("t"), cards));
  EXPECT_FALSE(is_typ_card(std::string("m"), cards));
  // An id with no card, like no id at all, answers false.
  EXPECT_FALSE(is_typ_card(std::string("x"), cards));
  EXPECT_FALSE(is_typ_card(std::nullopt, cards));
}
