/*
 * Checks how JSON text becomes a list of hits and how a malformed entry is reported. An entry may
 * be an object with named fields or an array in a fixed order, and both give the same type. The
 * reading test compares parsed values; the error test puts each bad entry behind a good one, so
 * one failure must reject the whole list and name line, column and field path.
 */
#include <gtest/gtest.h>

#include "project/hit.h"

using namespace tessomar_project::model;

TEST(Hit, Reads) {
  auto hits = read_hits(R"([
    {"card_id": "c1", "title": "序", "snippet": "…前文"},
    {"snippet": "s", "title": "t", "card_id": "c2", "match_span": null, "body_span": [4, 9],
     "ancestors": [], "score": {"x": [1, 2]}, "rank": -1.5},
    ["c3", "t3", "s3", [1, 2], null, ["卷一", "第二章"]],
    ["c4", "t4", "s4"]
  ])");
  ASSERT_TRUE(hits) << hits.error().to_string();
  ASSERT_EQ(hits->size(), 4u);
  EXPECT_EQ((*hits)[0], (Hit{"c1", "序", "…前文", std::nullopt, std::nullopt, {}}));
  // Keys may come in any order, a null span equals an absent one, and unknown keys are skipped
  // along with whatever is nested in them.
  EXPECT_EQ((*hits)[1], (Hit{"c2", "t", "s", std::nullopt, std::pair<std::uint64_t, std::uint64_t>{4, 9}, {}}));
  EXPECT_EQ((*hits)[2], (Hit{"c3", "t3", "s3", std::pair<std::uint64_t, std::uint64_t>{1, 2}, std::nullopt,
                             {"卷一", "第二章"}}));
  // Three items are enough in array form, since the last three are optional; two are refused in
  // the error test.
  EXPECT_EQ((*hits)[3].card_id, "c4");
}

TEST(Hit, Errors) {
  struct Case {
    const char* json;
    const char* want;  // the start of the error text
  } cases[] = {
      {R"({"card_id": "c", "title": "t"})", "第 1 行第 51 列：缺少字段「[1].snippet」"},
      {R"({"title": "t", "snippet": "s"})", "第 1 行第 51 列：缺少字段「[1].card_id」"},
      {R"({"card_id": "c", "title": "t", "title": "u", "snippet": "s"})", "第 1 行第 93 列：字段「[1].title」写了两次"},
      {R"({"card_id": null, "title": "t", "snippet": "s"})", "第 1 行第 66 列：字段「[1].card_id」该是一段文本，这里却是空值"},
      {R"({"card_id": "c", "title": 3, "snippet": "s"})", "第 1 行第 78 列：字段「[1].title」该是一段文本，这里却是数字 3"},
      {R"({"card_id": "c", "title": "t", "snippet": "s", "match_span": [1, 2, 3]})",
       "第 1 行第 112 列：字段「[1].match_span」该有 2 项，这里却有 3 项"},
      {R"({"card_id": "c", "title": "t", "snippet": "s", "match_span": [-1, 2]})",
       "第 1 行第 115 列：字段「[1].match_span[0]」的值 -1 超出了范围，该是不小于 0 的整数"},
      {R"({"card_id": "c", "title": "t", "snippet": "s", "body_span": "1-2"})",
       "第 1 行第 115 列：字段「[1].body_span」该是两个整数的列表，这里却是文本「1-2」"},
      {R"({"card_id": "c", "title": "t", "snippet": "s", "ancestors": null})",
       "第 1 行第 114 列：字段「[1].ancestors」该是一列文本，这里却是空值"},
      {R"({"card_id": "c", "title": "t", "snippet": "s", "ancestors": [1]})", "第 1 行第 113 列：字段「[1].ancestors[0]」该是一段文本，这里却是数字 1"},
      {R"(["c", "t"])", "第 1 行第 51 列：字段「[1]」该有 6 项，这里却有 2 项"},
      {R"(["c", "t", "s", null, null, [], 7])", "第 1 行第 51 列：字段「[1]」该有 6 项，这里却有 7 项"},
      {R"("c")", "第 1 行第 53 列：字段「[1]」该是一组字段，这里却是文本「c」"},
  };
  for (const Case& c : cases) {
    // The text ahead of the bad entry is 50 characters long, so that entry starts at column 51,
    // where missing fields and wrong item counts are reported. Changing this prefix shifts the
    // columns in the table.
    auto hits = read_hits(std::string("[{\"card_id\": \"ok\", \"title\": \"t\", \"snippet\": \"s\"}, ") + c.json + "]");
    ASSERT_FALSE(hits) << c.json;
    EXPECT_EQ(hits.error().message().rfind(c.want, 0), 0u) << c.json << " -> " << hits.error().message();
  }
  auto not_list = read_hits(R"({"card_id": "c", "title": "t", "snippet": "s"})");
  ASSERT_FALSE(not_list);
  EXPECT_EQ(not_list.error().message(), "第 1 行第 1 列：这份记录该是一个列表，这里却是一组「键: 值」");
}
