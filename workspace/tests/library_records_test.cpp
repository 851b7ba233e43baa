/*
 * Checks the readers that turn JSON text into project records and corpus hits, and the error text
 * they give on bad input. A record may be an object with named fields or an array with values by
 * position, and one list may mix both. Whether null is accepted differs by field: `author` takes
 * it, `default_card_format` does not. The error tables wrap each record in a list, so field paths
 * start at [0] and columns count the added bracket.
 */
#include <gtest/gtest.h>

#include "workspace/corpus_hit.h"
#include "workspace/projects_meta.h"

using namespace tessomar_workspace;
using projects::ProjectMeta;
using projects::ProjectStats;

namespace {

const char* const kStats = R"("stats": {"chars": 1200, "cards": 7, "folders": 2})";

// The columns expected in the error table rest on this exact text: the list's bracket, 31
// characters before the stats and 50 in them put `rest` at column 83.
std::string meta_with(const std::string& rest) {
  return std::string(R"({"root": "/p/甲", "title": "甲", )") + kStats + rest + "}";
}

}  // namespace

TEST(LibraryRecords, ProjectMetaReads) {
  // Three shapes: an object without optional fields, one with nulls and the unknown field
  // `pinned`, which is ignored, and an array. The array stops after six values, so `unreadable`
  // stays unset.
  auto list = projects::read_project_list("[" + meta_with("") + ", " +
                                          meta_with(R"(, "author": null, "default_card_format": "txt",
                                                     "updated_at_ms": null, "pinned": true)") +
                                          R"(, ["/p/乙", "乙", [5, 1, 0, 1, 2], "某人", "md", 1700000000000]])");
  ASSERT_TRUE(list) << list.error().to_string();
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0], (ProjectMeta{"/p/甲", "甲", ProjectStats{1200, 7, 2, 0, 0}, std::nullopt, "", std::nullopt, std::nullopt}));
  EXPECT_EQ((*list)[1].default_card_format, "txt");
  EXPECT_EQ((*list)[1].author, std::nullopt);
  EXPECT_EQ((*list)[2], (ProjectMeta{"/p/乙", "乙", ProjectStats{5, 1, 0, 1, 2}, "某人", "md", 1700000000000u, std::nullopt}));

  // A project listed though its own record does not read says why.
  auto refused = projects::read_project_list("[" + meta_with(R"(, "unreadable": "解析失败")") + "]");
  ASSERT_TRUE(refused) << refused.error().to_string();
  EXPECT_EQ(refused->at(0).unreadable, "解析失败");
}

TEST(LibraryRecords, CorpusHitReads) {
  auto hits = corpus::read_corpus_hits(R"([
    {"project": "甲", "project_path": "/p/甲", "card_id": "c", "title": "t", "snippet": "s", "match_span": null},
    ["乙", "/p/乙", "c2", "t2", "s2", [0, 2], ["卷一"], [10, 12]]
  ])");
  ASSERT_TRUE(hits) << hits.error().to_string();
  ASSERT_EQ(hits->size(), 2u);
  EXPECT_EQ((*hits)[0], (corpus::CorpusHit{"甲", "/p/甲", "c", "t", "s", std::nullopt, {}, std::nullopt}));
  EXPECT_EQ((*hits)[1].ancestors, std::vector<std::string>{"卷一"});
  EXPECT_EQ((*hits)[1].body_span, (std::pair<std::uint64_t, std::uint64_t>{10, 12}));
}

// Columns count characters, not bytes, and a bad value is reported where reading it ended. With
// the null card format, null takes columns 108 to 111 and 111 is reported; in UTF-8 bytes the two
// 甲 would make it 115. A number is known to end only at the next character, so -5 at 102 to 103
// gives 104. A missing field is reported at the opening brace of its object, column 40 for
// stats.folders.
TEST(LibraryRecords, Errors) {
  struct Case {
    std::string json;
    const char* want;  // the start of the error text
  } metas[] = {
      {R"({"root": "/p", "title": "t"})", "第 1 行第 2 列：缺少字段「[0].stats」"},
      {meta_with(R"(, "default_card_format": null)"), "第 1 行第 111 列：字段「[0].default_card_format」该是一段文本，这里却是空值"},
      {meta_with(R"(, "updated_at_ms": -5)"), "第 1 行第 104 列：字段「[0].updated_at_ms」的值 -5 超出了范围，该是不小于 0 的整数"},
      {meta_with(R"(, "updated_at_ms": 1.5)"), "第 1 行第 105 列：字段「[0].updated_at_ms」该是不小于 0 的整数，这里却是数字 1.5"},
      {meta_with(R"(, "title": "again")"), "第 1 行第 100 列：字段「[0].title」写了两次"},
      {R"({"root": "/p", "title": "t", "stats": {"chars": 1, "cards": 1}})", "第 1 行第 40 列：缺少字段「[0].stats.folders」"},
      {R"({"root": "/p", "title": "t", "stats": {"chars": 1, "cards": 1, "folders": 0, "uncounted": null}})",
       "第 1 行第 95 列：字段「[0].stats.uncounted」该是不小于 0 的整数，这里却是空值"},
      {R"({"root": "/p", "title": "t", "stats": null})", "第 1 行第 43 列：字段「[0].stats」该是一组字段，这里却是空值"},
      {R"({"root": "/p", "stats": {"chars": 1, "cards": 1, "folders": 0}})", "第 1 行第 2 列：缺少字段「[0].title」"},
  };
  for (const Case& c : metas) {
    auto list = projects::read_project_list("[" + c.json + "]");
    ASSERT_FALSE(list) << c.json;
    // Searching backwards from position 0 can match only at the start, so this tests a prefix and
    // leaves the rest of the message open.
    EXPECT_EQ(list.error().message().rfind(c.want, 0), 0u) << c.json << " -> " << list.error().message();
  }
  auto map = projects::read_project_list(meta_with(""));
  ASSERT_FALSE(map);
  EXPECT_EQ(map.error().message().rfind("第 1 行第 1 列：这份记录该是一个列表，这里却是一组「键: 值」", 0), 0u);

  // A hit given as an array needs all 8 values; the short one is refused at its opening bracket,
  // column 2.
  const Case hits[] = {
      {R"({"project": "甲", "card_id": "c", "title": "t", "snippet": "s"})", "第 1 行第 2 列：缺少字段「[0].project_path」"},
      {R"({"project": "甲", "project_path": "/p", "card_id": "c", "title": "t", "snippet": "s", "ancestors": null})",
       "第 1 行第 103 列：字段「[0].ancestors」该是一列文本，这里却是空值"},
      {R"(["甲", "/p", "c", "t"])", "第 1 行第 2 列：字段「[0]」该有 8 项，这里却有 4 项"},
  };
  for (const Case& c : hits) {
    auto list = corpus::read_corpus_hits("[" + c.json + "]");
    ASSERT_FALSE(list) << c.json;
    EXPECT_EQ(list.error().message().rfind(c.want, 0), 0u) << c.json << " -> " << list.error().message();
  }
}
