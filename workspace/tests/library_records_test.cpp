#include <gtest/gtest.h>

#include "workspace/corpus_hit.h"
#include "workspace/projects_meta.h"

using namespace tessomar_workspace;
using projects::ProjectMeta;
using projects::ProjectStats;

namespace {

const char* const kStats = R"("stats": {"chars": 1200, "cards": 7, "folders": 2})";

std::string meta_with(const std::string& rest) {
  return std::string(R"({"root": "/p/甲", "title": "甲", )") + kStats + rest + "}";
}

}  // namespace

TEST(LibraryRecords, ProjectMetaReads) {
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

TEST(LibraryRecords, Errors) {
  struct Case {
    std::string json;
    const char* want;  // the start of the error text
  } metas[] = {
      {R"({"root": "/p", "title": "t"})", "missing field `stats` of struct ProjectMeta"},
      {meta_with(R"(, "default_card_format": null)"), "invalid type: null, expected a string in field `default_card_format`"},
      {meta_with(R"(, "updated_at_ms": -5)"), "invalid value: integer `-5`, expected u64 in field `updated_at_ms`"},
      {meta_with(R"(, "updated_at_ms": 1.5)"), "invalid type: floating point `1.5`, expected u64"},
      {meta_with(R"(, "title": "again")"), "duplicate field `title`"},
      {R"({"root": "/p", "title": "t", "stats": {"chars": 1, "cards": 1}})", "missing field `folders` of struct ProjectStats"},
      {R"({"root": "/p", "title": "t", "stats": {"chars": 1, "cards": 1, "folders": 0, "uncounted": null}})",
       "invalid type: null, expected u64 in field `uncounted` of struct ProjectStats"},
      {R"({"root": "/p", "title": "t", "stats": null})", "invalid type: null, expected struct ProjectStats"},
      {R"({"root": "/p", "stats": {"chars": 1, "cards": 1, "folders": 0}})", "missing field `title`"},
  };
  for (const Case& c : metas) {
    auto list = projects::read_project_list("[" + c.json + "]");
    ASSERT_FALSE(list) << c.json;
    EXPECT_EQ(list.error().message().rfind(c.want, 0), 0u) << c.json << " -> " << list.error().message();
  }
  auto map = projects::read_project_list(meta_with(""));
  ASSERT_FALSE(map);
  EXPECT_EQ(map.error().message().rfind("invalid type: map, expected a sequence", 0), 0u);

  const Case hits[] = {
      {R"({"project": "甲", "card_id": "c", "title": "t", "snippet": "s"})", "missing field `project_path` of struct CorpusHit"},
      {R"({"project": "甲", "project_path": "/p", "card_id": "c", "title": "t", "snippet": "s", "ancestors": null})",
       "invalid type: null, expected a sequence in field `ancestors` of struct CorpusHit"},
      {R"(["甲", "/p", "c", "t"])", "invalid length 4, expected struct CorpusHit with 8 elements"},
  };
  for (const Case& c : hits) {
    auto list = corpus::read_corpus_hits("[" + c.json + "]");
    ASSERT_FALSE(list) << c.json;
    EXPECT_EQ(list.error().message().rfind(c.want, 0), 0u) << c.json << " -> " << list.error().message();
  }
}
