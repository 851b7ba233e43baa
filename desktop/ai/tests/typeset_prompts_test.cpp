// The saved typesetting requests without the window: the automatic name, the slug, the reading of
// the companion's listing and the arguments that carry a slug or a name.

#include <gtest/gtest.h>

#include "common/tests/support.h"
#include "desktop/ai/typeset_prompts.h"
#include "desktop/i18n/tests/lang.h"

namespace {

using namespace tessomar_desktop::ai;
using namespace std::chrono;

TEST(TypesetPrompts, NameTable) {
  const struct {
    const char* request;
    const char* name;
  } cases[] = {
      {"把标题居中", "把标题居中"},
      // 26 characters: the last 14 are 体，标题居中并放大到二十四磅, the comma at position 1.
      {"第一段加粗，第二段改成楷体，标题居中并放大到二十四磅", "…标题居中并放大到二十四磅"},
      // 14 characters stand whole; 15 are named by their last 14.
      {"一二三四五六七八九十甲乙丙丁", "一二三四五六七八九十甲乙丙丁"},
      {"零一二三四五六七八九十甲乙丙丁", "…一二三四五六七八九十甲乙丙丁"},
      // A mark at position 8 or later keeps all 14, the mark included.
      {"前面的话一二三四五六七八九十甲乙丙。", "…一二三四五六七八九十甲乙丙。"},
      {"零一二三四五六七八九十，甲乙丙丁戊", "…三四五六七八九十，甲乙丙丁戊"},
      // A mark at position 7 still cuts; only the first mark counts.
      {"零一二三四五六七八九，十甲乙丙丁戊", "…十甲乙丙丁戊"},
      {"零一二三，四五六七八九十甲乙丙丁戊。", "…四五六七八九十甲乙丙丁戊。"},
      {"- 居中", "居中"},
      {"—–-居中", "居中"},
      {"---", "排版要求"},
      {" \t\n", "排版要求"},
      {"", "排版要求"},
      // Line breaks, tabs and control characters become single spaces.
      {"标题\n\n居中\t放大", "标题 居中 放大"},
      {"标题\x01居中\xc2\x85放大", "标题 居中 放大"},
      {"  标题　居中  ", "标题 居中"},
  };
  for (const auto& c : cases) EXPECT_EQ(prompt_name(c.request), c.name) << c.request;
  // The default name follows the interface language.
  tsm_i18n_test::Lang english(true);
  EXPECT_EQ(prompt_name("---"), "Typesetting request");
}

TEST(TypesetPrompts, SlugCarriesMilliseconds) {
  const struct {
    system_clock::time_point at;
    const char* slug;
  } cases[] = {
      {system_clock::time_point(seconds(1765950000) + milliseconds(7)), "ts-1765950000-007"},
      {system_clock::time_point(seconds(1765950000) + milliseconds(123) + microseconds(999)), "ts-1765950000-123"},
      {system_clock::time_point(seconds(1765950000)), "ts-1765950000-000"},
      {system_clock::time_point(seconds(-5)), "ts-0-000"},
  };
  for (const auto& c : cases) EXPECT_EQ(prompt_slug(c.at), c.slug) << c.slug;
  // Two saves within one second, a millisecond apart, have their own slugs.
  const auto t = system_clock::time_point(seconds(1765950000) + milliseconds(5));
  EXPECT_NE(prompt_slug(t), prompt_slug(t + milliseconds(1)));
}

TEST(TypesetPrompts, ListingKeepsTheTypesettingRows) {
  const auto rows = pick_typeset_prompts(tsm_test::parse_json(R"({"kinds":[
      {"kind":"rule","items":[{"slug":"r","name":"R","content":"r"}]},
      {"kind":"prompt","name":"提示","items":[
        {"slug":"a","name":"A","content":"居中","targets":[],"why":"","origin":"user"},
        {"slug":"b","name":"B","content":"b","targets":["check"]},
        {"slug":"c","name":"C","content":"c","targets":["typeset","coach"]},
        {"slug":"d","name":"D","content":"d"},
        {"slug":"e","name":"E","content":"e","targets":["typesetting"]}]},
      {"kind":"prompt","items":[{"slug":"z","name":"Z","content":"z"}]}]})"));
  ASSERT_TRUE(rows);
  const std::vector<PromptRow> want = {
      {"a", "A", "居中", {}}, {"c", "C", "c", {"typeset", "coach"}}, {"d", "D", "d", {}}};
  EXPECT_EQ(*rows, want);
  const auto none = pick_typeset_prompts(tsm_test::parse_json(R"({"kinds":[{"kind":"prompt","items":[]}]})"));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(TypesetPrompts, UnreadableListingsGiveNothing) {
  const char* cases[] = {
      R"([])",
      R"({})",
      R"({"kinds":{}})",
      R"({"kinds":[{"kind":"rule","items":[]}]})",
      R"({"kinds":[{"kind":"prompt"}]})",
      R"({"kinds":[{"kind":"prompt","items":{}}]})",
      R"({"kinds":[{"kind":"prompt","items":[{"slug":"a","name":"A","content":"a"},{"slug":"b","name":"B"}]}]})",
      R"({"kinds":[{"kind":"prompt","items":[{"slug":"a","name":"A","content":"a"},{"slug":1,"name":"B","content":"b"}]}]})",
      R"({"kinds":[{"kind":"prompt","items":[{"slug":"a","name":"A","content":"a","targets":"typeset"}]}]})",
      R"({"kinds":[{"kind":"prompt","items":[{"slug":"a","name":"A","content":"a","targets":[1]}]}]})",
      R"({"kinds":[{"kind":"prompt","items":["a"]}]})",
  };
  for (const char* c : cases) EXPECT_FALSE(pick_typeset_prompts(tsm_test::parse_json(c))) << c;
}

TEST(TypesetPrompts, OutsideWordsNeverBecomeOptions) {
  EXPECT_EQ(save_prompt_args("ts-1-002", "--force"),
            (std::vector<std::string>{"--json", "prefs", "add", "prompt", "ts-1-002", "--name=--force", "--for=typeset"}));
  EXPECT_EQ(remove_prompt_args("--all"), (std::vector<std::string>{"--json", "prefs", "remove", "prompt", "--", "--all"}));
  EXPECT_EQ(list_prompt_args(), (std::vector<std::string>{"--json", "prefs", "list", "prompt"}));
}

}  // namespace
