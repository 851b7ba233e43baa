// The imagery of a report gathered into groups by major category, and the rhythm line's figures.

#include <gtest/gtest.h>

#include "common/tests/support.h"
#include "desktop/ai/imagery.h"

namespace {

using namespace tessomar_desktop::ai;

// The groups of the imagery the companion answered with `items` (a JSON array).
std::vector<ImageryGroup> groups_of(std::string_view items) {
  // The items are spliced in unparsed as data.imagery of an analyze answer, so a case can leave
  // out a field or give it the wrong type and still pass through the same reading as a real
  // answer.
  const auto read = parse_ai_result(AiTab::analyze, tsm_test::parse_json(R"({"data":{"imagery":)" + std::string(items) + "}}"), "");
  EXPECT_TRUE(read);
  return group_by_major(std::get<Report>(*read).imagery);
}

// Groups stand in the order their system first appears and items keep their order within one, so
// emotion, kigo, emotion gives 情绪 with 愁 and 喜, then 季语 with 月. A missing system and the number 7
// both land under "?", while a blank one is trimmed to the empty name. "水·路" is cut to "水" and so
// joins the plain "水".
TEST(Imagery, GroupsByMajorCategory) {
  const struct {
    const char* name;
    const char* items;
    std::vector<ImageryGroup> groups;
  } cases[] = {
      {"emotion, kigo, emotion: two groups, emotion first with the first and third items",
       "[{\"word\":\"愁\",\"system\":\"emotion\",\"category\":\"悲\",\"count\":2},"
       "{\"word\":\"月\",\"system\":\"kigo\",\"category\":\"秋\",\"count\":1},"
       "{\"word\":\"喜\",\"system\":\"emotion\",\"category\":\"乐\",\"count\":3}]",
       {{"情绪", {{"愁", 2}, {"喜", 3}}}, {"季语", {{"月", 1}}}}},
      {"a missing system is grouped under ?",
       "[{\"word\":\"路\",\"category\":\"行\",\"count\":1},{\"word\":\"门\",\"system\":7,\"category\":\"居\",\"count\":1}]",
       {{"?", {{"路", 1}, {"门", 1}}}}},
      {"an empty system falls into the group without a name",
       "[{\"word\":\"雾\",\"system\":\"\",\"category\":\"天\",\"count\":1},{\"word\":\"雨\",\"system\":\" \",\"category\":\"天\",\"count\":2}]",
       {{"", {{"雾", 1}, {"雨", 2}}}}},
      {"a system holding a dot splits at its first dot",
       "[{\"word\":\"舟\",\"system\":\"水·路\",\"category\":\"行\",\"count\":1},{\"word\":\"桥\",\"system\":\"水\",\"category\":\"x\",\"count\":1}]",
       {{"水", {{"舟", 1}, {"桥", 1}}}}},
      {"survival and unknown systems keep their own groups, matched case by case",
       R"([{"word":"火","system":"survival","category":"暖","count":1},{"word":"a","system":"Sea","category":"c"},
           {"word":"b","system":"sea","category":"c"}])",
       {{"生存母题", {{"火", 1}}}, {"Sea", {{"a", 0}}}, {"sea", {{"b", 0}}}}},
      {"counts that are not non-negative integers count 0",
       R"([{"word":"一","system":"kigo","category":"c","count":-1},{"word":"二","system":"kigo","category":"c","count":1.5},
           {"word":"三","system":"kigo","category":"c","count":"4"},{"system":"kigo","category":"c","count":5}])",
       {{"季语", {{"一", 0}, {"二", 0}, {"三", 0}, {"?", 5}}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(groups_of(c.items), c.groups) << c.name;
}

TEST(Imagery, RhythmFigures) {
  const struct {
    double value;
    const char* avg;
    const char* percent;
  } cases[] = {
      {12.5, "12.5", "1250"}, {0.1, "0.1", "10"}, {0.125, "0.125", "13"}, {0.994, "0.994", "99"},
      {3, "3", "300"},        {0, "0", "0"},      {1e-7, "0.0000001", "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shortest_decimal(c.value), c.avg) << c.avg;
    EXPECT_EQ(whole_percent(c.value), c.percent) << c.avg;
  }
}

}  // namespace
