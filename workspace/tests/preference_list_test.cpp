/*
 * Checks the readers for preference data in JSON: read_listing puts up with odd values,
 * read_prompt_rows refuses them, and split_rules turns the content of a rule asset into single
 * rules. The first test feeds one parsed answer to both readers to show the difference.
 */
#include <gtest/gtest.h>

#include "workspace/preference_list.h"

using namespace tessomar_workspace::preference_list;
using tessomar_common::strict_json::parse;

TEST(PreferenceList, ListingIsLenientPromptRowsAreStrict) {
  auto answer = parse(R"({"other":1,"kinds":[
    {"kind":"rule","name":"规则","hard":true,"items":[
      {"kind":"rule","slug":"r","name":3,"targets":["a",1,"b"],"待处理":"没启用","范围":null}, 7]},
    "not an object",
    {"kind":"prompt","items":[{"slug":"p","name":"P","content":"c","targets":["typeset"],"x":1},
                              {"slug":"q","name":"Q","content":"d"}]}]})");
  ASSERT_TRUE(answer) << answer.error().to_string();
  auto kinds = read_listing(*answer);
  ASSERT_TRUE(kinds);
  // The bare text in the list still counts as a kind, with empty fields, so the positions of the
  // others do not shift.
  ASSERT_EQ(kinds->size(), 3u);
  const PreferenceItem& item = (*kinds)[0].items[0];
  EXPECT_TRUE((*kinds)[0].hard);
  EXPECT_EQ(item.name, "");
  EXPECT_EQ(item.targets, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(item.pending, "没启用");
  EXPECT_EQ(item.scope, std::nullopt);
  EXPECT_EQ((*kinds)[0].items[1].slug, "");
  EXPECT_EQ((*kinds)[1].kind, "");
  EXPECT_FALSE(read_listing(*parse(R"({"kinds":{}})")));

  const auto* items = answer->find("kinds")->items[2].find("items");
  auto rows = read_prompt_rows(*items);
  ASSERT_TRUE(rows);
  // Only p names typeset among its targets; q has no targets and is left out.
  ASSERT_EQ(typeset_rows(*rows).size(), 1u);
  EXPECT_EQ(typeset_rows(*rows)[0].slug, "p");
  EXPECT_FALSE(read_prompt_rows(*parse(R"([{"slug":"p","name":"P"}])")));
  EXPECT_FALSE(read_prompt_rows(*parse(R"([{"slug":"p","name":"P","content":1}])")));
}

TEST(PreferenceList, RulesOfARuleAsset) {
  auto rules = split_rules("mine", R"({"entries":[{"when":"唯一","never":"惟一","why":"w","from":"manual"},
                                              {"when":"甪直","never":"角直","never_any":true,"from":"ignore"}]})");
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rule_label(rules[0]), "唯一 → 惟一");
  // never_any wins over the never text given beside it, so the label speaks of any change.
  EXPECT_EQ(rules[1].never, std::nullopt);
  EXPECT_EQ(rule_label(rules[1]), "甪直 → 任何改动");
  EXPECT_EQ(rules[1].index, 1u);
  EXPECT_TRUE(rules[1].from_ignore);
  EXPECT_EQ(rules[0].slug, "mine");
  // An entry without when yields no rule.
  EXPECT_TRUE(split_rules("x", R"({"entries":[{"never":"y"}]})").empty());
  EXPECT_TRUE(split_rules("x", "").empty());
}
