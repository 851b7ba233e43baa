/*
 * Checks how the lexicon reads its lists, first on small texts full of irregular lines and then on
 * the built-in data.
 */
#include "stats/lexicon.h"

#include <gtest/gtest.h>

namespace tessomar_stats {
namespace {

TEST(Lexicon, LevelLinesAreReadOrSkipped) {
  // A line without a tab, or whose level is not a number up to 255, adds nothing. A later valid
  // line replaces an earlier one, so g ends at 4, but the bad second line for l leaves 2 in place.
  // Blanks around a level are ignored, whereas a key keeps its leading space.
  const Lexicon lexicon("a\t1\nb\t+2\nc\tx\nd\t300\ne 4\nf\t 4 \r\ng\t1\ng\t4\n h\t2\ni\t255\nj\t256\nk\t\nl\t2\r\nl\tz\n", "",
                        "", "", "", "");
  const struct {
    std::string_view key;
    std::optional<std::uint8_t> level;
  } cases[] = {{"a", 1},  {"b", 2},  {"c", {}}, {"d", {}},   {"e", {}}, {"e 4", {}}, {"f", 4}, {"g", 4},
               {"h", {}}, {" h", 2}, {"i", 255}, {"j", {}}, {"k", {}}, {"l", 2}};
  for (const auto& c : cases) EXPECT_EQ(lexicon.char_level(c.key), c.level) << c.key;
}

TEST(Lexicon, WordListsAreTrimmedLines) {
  // Lines are trimmed when read but a lookup is not. Blank lines add no entry, or the empty text
  // would count as common.
  const Lexicon lexicon("", "一定\t1\n", " 的 \n\n了\r\n\u3000", "龃龉", "一不做，二不休\n", "一世无患\n");
  EXPECT_EQ(lexicon.word_level("一定"), 1);
  EXPECT_TRUE(lexicon.is_common("的"));
  EXPECT_TRUE(lexicon.is_common("了"));
  EXPECT_FALSE(lexicon.is_common(""));
  EXPECT_FALSE(lexicon.is_common(" 的 "));
  EXPECT_TRUE(lexicon.is_rare("龃龉"));
  EXPECT_TRUE(lexicon.is_idiom("一不做，二不休"));
  EXPECT_TRUE(lexicon.is_fresh("一世无患"));
  EXPECT_FALSE(lexicon.is_fresh("一定"));
}

// The lists built into the application keep the formats and levels the figures rely on.
TEST(Lexicon, BuiltInListsHoldTheirKindsOfEntries) {
  const Lexicon& lexicon = Lexicon::shared();
  EXPECT_TRUE(Lexicon::shared_ready());
  EXPECT_EQ(lexicon.char_level("的"), 1);
  EXPECT_EQ(lexicon.word_level("我们"), 1);
  EXPECT_TRUE(lexicon.is_common("的"));
  EXPECT_TRUE(lexicon.is_common("了"));
  EXPECT_FALSE(lexicon.is_rare("的"));
  EXPECT_TRUE(lexicon.is_idiom("一丘之貉"));
  for (std::string_view level_char : {"一", "人", "中"}) {
    const auto level = lexicon.char_level(level_char);
    // Stops the test here when the level is missing, since the next line reads its value.
    ASSERT_TRUE(level.has_value()) << level_char;
    EXPECT_TRUE(*level == 1 || *level == 2 || *level == 4);
  }
}

}  // namespace
}  // namespace tessomar_stats
