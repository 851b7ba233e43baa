/*
 * Checks how a date becomes a day number and how that number picks one entry from a text list. The
 * pick is the day number modulo the count of valid entries: 739962 leaves 0 with 27 entries and 6
 * with 12 or 7. Entries are lines of sentence|source, and comments, blank lines and lines without
 * a bar take no position.
 */
#include <gtest/gtest.h>

#include <string>

#include "desktop/look/quotes.h"

namespace tessomar_desktop::quotes {
namespace {

std::string numbered(int count) {
  std::string list = "# a comment\n\n";
  for (int i = 0; i < count; ++i) list += "s" + std::to_string(i) + "|src" + std::to_string(i) + "\n";
  return list;
}

TEST(Quotes, DayNumbers) {
  EXPECT_EQ(day_number(1, 1, 1), 1);
  EXPECT_EQ(day_number(2026, 1, 1), 739617);
  EXPECT_EQ(day_number(2026, 12, 12), 739962);
  // 2024 has a 29 February between these dates; 1900 has none, being divisible by 100 but not by
  // 400.
  EXPECT_EQ(day_number(2024, 3, 1) - day_number(2024, 2, 28), 2);
  EXPECT_EQ(day_number(1900, 3, 1) - day_number(1900, 2, 28), 1);
}

TEST(Quotes, TheDayPicksByPosition) {
  const std::int64_t day = day_number(2026, 12, 12);
  EXPECT_EQ(pick_on(numbered(27), day).sentence, "s0");
  EXPECT_EQ(pick_on(numbered(12), day).sentence, "s6");
  EXPECT_EQ(pick_on(numbered(7), day).sentence, "s6");
  // The next day shows the next entry; after the last the first comes again.
  EXPECT_EQ(pick_on(numbered(7), day + 1).sentence, "s0");
  EXPECT_EQ(pick_on(numbered(12), day + 1).sentence, "s7");
  // Stable within a day for every list; the built-in lists all have entries.
  for (std::string_view list : {kGateZh, kGateEn, kHomeZh, kHomeEn, kProseZh, kProseEn}) {
    EXPECT_EQ(pick_on(list, day), pick_on(list, day));
    EXPECT_FALSE(pick_on(list, day).sentence.empty());
    EXPECT_EQ(pick(list), pick_on(list, today()));
  }
}

TEST(Quotes, LineRules) {
  const std::pair<std::string, Quote> cases[] = {
      {"   sentence|  source  \n", {"sentence", "  source"}},
      {"a|b|c\n", {"a", "b|c"}},
      {"only text\nx|y", {"x", "y"}},
      {"  # hidden|no\nx|y\r\n", {"x", "y"}},
      {"# one\n#two|three\n", {"", ""}},
      {"", {"", ""}},
      {"\u3000全角|出处\u3000\n", {"全角", "出处"}},
  };
  for (const auto& [list, want] : cases) {
    // Day 0 picks the first valid entry, so getting x|y back shows that the line before it was
    // skipped.
    EXPECT_EQ(pick_on(list, 0), want) << list;
  }
  EXPECT_EQ(pick_on("a|b\r\nc|d\r\n", 1), pick_on("a|b\nc|d\n", 1));
}

TEST(Quotes, TheProseSamplesEndWithANeutralOne) {
  for (std::string_view list : {kProseZh, kProseEn}) {
    // Day 11 is the twelfth position. A shorter list would wrap, with eleven entries back to its
    // first.
    EXPECT_EQ(pick_on(list, 11).source, "");
    EXPECT_NE(pick_on(list, 10).source, "");
  }
}

}  // namespace
}  // namespace tessomar_desktop::quotes
