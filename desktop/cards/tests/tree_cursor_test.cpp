/*
 * Checks the plain functions behind the card tree and the editor's keys: number formatting, cursor
 * and sideways steps, the neighbouring card, the line at the caret and the lookup of typ cards.
 * Each is called with literal values and judged by its result alone, so no window or project is
 * needed. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "desktop/cards/tree_cursor.h"

using namespace tessomar_desktop::logic;

TEST(TreeCursor, NumbersForDisplay) {
  EXPECT_EQ(with_thousands(0), "0");
  EXPECT_EQ(with_thousands(999), "999");
  EXPECT_EQ(with_thousands(1000), "1,000");
  EXPECT_EQ(with_thousands(100000), "100,000");
  EXPECT_EQ(with_thousands(1234567), "1,234,567");

  struct Case {
    std::uint64_t n;
    const char* en;
    const char* zh;
  };
  // Below 10,000 the number is only grouped. Above it, rounding can change the form: 999,949 is
  // 999.949 thousand and gives 999.9K, while 999,950 rounds up to 1000.0 and becomes 1.0M. In
  // units of 万, 999,949 is 99.9949, which rounds to 100 and drops its decimal.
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
    EXPECT_EQ(short_count(c.n, true), c.en) << c.n;
    EXPECT_EQ(short_count(c.n, false), c.zh) << c.n;
  }
}

TEST(TreeCursor, CursorAndSidewaysKeys) {
  const std::vector<std::string> rows = {"a", "b", "c"};
  // Without a cursor, or with one whose row is gone, a step down enters at the first row and a
  // step up at the last. At either end the answer is nullopt, with no wrapping round.
  EXPECT_EQ(tree_cursor_step(rows, std::nullopt, true), std::optional<std::string>("a"));
  EXPECT_EQ(tree_cursor_step(rows, std::string("c"), true), std::nullopt);
  EXPECT_EQ(tree_cursor_step(rows, std::string("a"), false), std::nullopt);
  EXPECT_EQ(tree_cursor_step(rows, std::string("zz"), false), std::optional<std::string>("c"));
  EXPECT_EQ(tree_cursor_step(rows, std::string("a"), true), std::optional<std::string>("b"));
  EXPECT_EQ(tree_cursor_step({}, std::nullopt, true), std::nullopt);

  using K = SideStep::Kind;
  const std::optional<std::string> cur("f"), parent("p"), none;
  // The flags after the cursor are folder, folded and, last, the right key. Right only unfolds;
  // left folds an open folder and otherwise goes to the parent, if there is one.
  EXPECT_EQ(tree_side_step(none, true, true, parent, true), SideStep{});
  EXPECT_EQ(tree_side_step(cur, true, true, parent, true), (SideStep{K::expand, "f"}));
  EXPECT_EQ(tree_side_step(cur, true, false, parent, true), SideStep{});   // expanded folder
  EXPECT_EQ(tree_side_step(cur, false, false, parent, true), SideStep{});  // a file
  EXPECT_EQ(tree_side_step(cur, true, false, parent, false), (SideStep{K::collapse, "f"}));
  EXPECT_EQ(tree_side_step(cur, true, true, parent, false), (SideStep{K::to_parent, "p"}));
  EXPECT_EQ(tree_side_step(cur, false, false, none, false), SideStep{});  // top-level file

  using N = AdjacentCard::Kind;
  // Empty ids are gaps to step over, so the card after a is b.
  const std::vector<std::string> ids = {"", "a", "", "b", ""};
  EXPECT_EQ(adjacent_card(ids, std::string("a"), true), (AdjacentCard{N::found, "b"}));
  EXPECT_EQ(adjacent_card(ids, std::string("b"), true), (AdjacentCard{N::no_neighbour, ""}));
  EXPECT_EQ(adjacent_card(ids, std::string("a"), false), (AdjacentCard{N::no_neighbour, ""}));
  EXPECT_EQ(adjacent_card(ids, std::nullopt, false), (AdjacentCard{N::found, "b"}));
  EXPECT_EQ(adjacent_card(ids, std::nullopt, true), (AdjacentCard{N::found, "a"}));
  // An id missing from the list is told apart from one that merely stands at the end.
  EXPECT_EQ(adjacent_card({}, std::string("a"), true), (AdjacentCard{N::not_in_list, ""}));
  EXPECT_EQ(adjacent_card(ids, std::string("x"), true), (AdjacentCard{N::not_in_list, ""}));
}

TEST(TreeCursor, CaretLineAndTab) {
  // The result is the line's start offset and its text without the newline, though a \r stays. A
  // caret past the end counts as the end.
  EXPECT_EQ(line_at_caret("ab\n\ncd", 3), (std::pair<std::size_t, std::string_view>{3, ""}));
  EXPECT_EQ(line_at_caret("ab\r\ncd", 1), (std::pair<std::size_t, std::string_view>{0, "ab\r"}));
  EXPECT_EQ(line_at_caret("ab\ncd", 99), (std::pair<std::size_t, std::string_view>{3, "cd"}));
  EXPECT_EQ(line_at_caret("", 0), (std::pair<std::size_t, std::string_view>{0, ""}));

  struct Case {
    const char* line;
    std::uint8_t kind;
  };
  const Case cases[] = {
      {"\u3000- word", 1}, {"-word", 0},   {"1)a", 0},     {"1) a", 1},     {"12. item", 1},
      {"```rust", 2},      {"> word", 2},  {"**bold**", 0}, {"# h", 2},      {"  \t\u3000", 0},
      {"", 0},             {"* x", 1},     {"~~~", 2},     {"``", 0},       {"1.", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(tab_action_for_line(c.line), c.kind) << c.line;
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
  // An id that no card has, like no id at all, counts as not typ.
  EXPECT_FALSE(is_typ_card(std::string("x"), cards));
  EXPECT_FALSE(is_typ_card(std::nullopt, cards));
}
